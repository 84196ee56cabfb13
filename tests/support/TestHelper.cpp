// A small program the process tests start.
//   Named "TALO.exe" or "restart-marker": records its arguments and folder in "record.txt"
//     of its current folder and ends.
//   peer <socket> <uid>: connects to a message port as user <uid> and sends 2026 0 0. Exit 0
//     when the port kept the connection open, 2 when connect failed, 3 when it was closed.
//   hold-lock <path> <ms>: holds the lock file for <ms> (writes "<path>.ready" once held).
//   download <base> <path> <local> <md5> <size> <limit KB/s>: downloads one file as the
//     launcher's worker does (Pump every 2 ms); exits 0 when it arrived, 10 + |code| else.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>

#include "platform/FileLock.h"
#include "platform/MessagePort.h"
#include "transfer/HttpDownloader.h"
#include "util/FileOps.h"
#include "util/PathText.h"

int main(int argc, char** argv) {
  const std::string name = util::SplitAtLastSeparator(argv[0]).name;
  if (name == "TALO.exe" || name == "restart-marker" || argc < 2) {
    char folder[4096] = {};
    if (!::getcwd(folder, sizeof folder)) return 1;
    std::string record = std::string("cwd=") + folder + "\nargc=" + std::to_string(argc) + "\n";
    for (int i = 1; i < argc; ++i) record += "arg=[" + std::string(argv[i]) + "]\n";
    util::WriteWholeFile("record.txt", record);
    return 0;
  }
  const std::string mode = argv[1];
  if (mode == "peer" && argc == 4) {
    if (::setgid(static_cast<gid_t>(std::stoi(argv[3]))) != 0 ||
        ::setuid(static_cast<uid_t>(std::stoi(argv[3]))) != 0)
      return 4;
    // Connect by hand first: a refused peer may see its connection closed before it can
    // even introduce itself, which must not read as a failed connect.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", argv[2]);
    const int probe = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const bool reachable =
        ::connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(probe);
    if (!reachable) return 2;
    platform::MessagePortClient client;
    if (!client.Connect(argv[2], "peer")) return 3;
    client.Send(2026, 0, 0);
    std::uint32_t message = 0;
    std::int64_t wParam = 0, lParam = 0;
    // A refused peer sees its connection closed; an accepted one sees nothing.
    client.Receive(message, wParam, lParam, std::chrono::milliseconds(3000));
    return client.Send(2026, 0, 0) && client.Send(2026, 0, 0) ? 0 : 3;
  }
  if (mode == "download" && argc == 8) {
    transfer::DownloaderSettings settings;
    settings.downloadLimit = std::stoi(argv[7]) > 0;
    settings.downloadSpeed = std::stoi(argv[7]);
    auto& downloader = transfer::HttpDownloader::Instance();
    downloader.InitializeDownloader(settings, {});
    std::optional<transfer::FileOutcome> outcome;
    downloader.DownloadFile(
        {argv[3], argv[4], argv[5], std::stoll(argv[6]), transfer::MakeBaseList({argv[2]}),
         transfer::LimitMode::kGameFiles,
         [&](const transfer::FileResult& result) { outcome = result.outcome; }});
    while (!outcome) {
      downloader.Pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // 0 when the file is in place, else 10 and the outcome's number.
    return *outcome == transfer::FileOutcome::kDone ? 0 : 10 + static_cast<int>(*outcome);
  }
  if (mode == "hold-lock" && argc == 4) {
    auto lock = platform::FileLock::TryAcquire(argv[2]);
    if (!lock) return 2;
    util::WriteWholeFile(std::string(argv[2]) + ".ready", "1");
    std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(argv[3])));
    return 0;
  }
  return 1;
}
