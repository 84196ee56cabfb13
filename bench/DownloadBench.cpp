// Downloads a whole release the way the launcher does: every file of a flat version map is
// queued with DownloadFile and the engine is pumped by a 2 ms repeating task on its own loop.
//   download_bench <base url> <ca file> <version map> <output folder> [limit KB/s]
// Prints the wall time, the bytes, the failures and the peak resident memory; with a limit,
// also the rate reached against the limit's sum over five transfers (value x 1020 bytes/s).
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "core/VersionMap.h"
#include "loop/MessageLoop.h"
#include "transfer/HttpDownloader.h"
#include "util/FileOps.h"
#include "util/PathText.h"

int main(int argc, char** argv) {
  if (argc != 5 && argc != 6) {
    std::fprintf(stderr,
                 "usage: download_bench <base url> <ca file> <version map> <output> [limit]\n");
    return 2;
  }
  std::string text;
  std::string error;
  core::VersionMap map;
  if (!util::ReadWholeFile(argv[3], text) || !core::ParseVersionMap(text, map, error)) {
    std::fprintf(stderr, "cannot read the version map: %s\n", error.c_str());
    return 2;
  }
  const auto started = std::chrono::steady_clock::now();
  transfer::DownloaderSettings settings;
  settings.caFile = argv[2];
  const int limit = argc == 6 ? std::atoi(argv[5]) : 0;
  settings.downloadLimit = limit > 0;
  settings.downloadSpeed = limit;
  transfer::HttpDownloader& downloader = transfer::HttpDownloader::Instance();
  downloader.InitializeDownloader(settings, {});
  const transfer::BaseList bases = transfer::MakeBaseList({argv[1]});
  std::size_t pending = 0;
  std::size_t failures = 0;
  for (const auto& [key, entry] : map) {
    if (key == "version") continue;
    ++pending;
    downloader.DownloadFile(
        {key, util::JoinPath(argv[4], key), entry.md5, entry.size, bases,
         transfer::LimitMode::kGameFiles, [&](const transfer::FileResult& result) {
           --pending;
           if (result.Done()) return;
           ++failures;
           std::fprintf(stderr, "%s: %d %s\n", result.path.c_str(),
                        static_cast<int>(result.outcome), result.detail.c_str());
         }});
  }
  kit::PortableLoop loop;
  loop.PostRepeatingTask(
      [&] {
        downloader.Pump();
        if (pending == 0) loop.Quit();
      },
      std::chrono::milliseconds(2), -1);
  if (pending > 0) loop.Run();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  const std::int64_t total = downloader.Progress().totalBytes;
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("launcher: %.2f s, %lld bytes, %zu files, %zu failed, peak %ld KiB\n", seconds,
              static_cast<long long>(total), map.size(), failures, usage.ru_maxrss);
  if (limit > 0) {
    const double rate = static_cast<double>(total) / seconds;
    std::printf("limit: %.0f bytes/s reached, %.0f bytes/s allowed (%.1f %%)\n", rate,
                limit * 1020.0, 100.0 * rate / (limit * 1020.0));
  }
  return failures == 0 ? 0 : 1;
}
