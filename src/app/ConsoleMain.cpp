// launcher-cli: the console front end on the same core and pipeline as the launcher.
//   launcher-cli [options] status | install [<game folder>] | update | verify | play |
//                          predownload
// Options: --yes (confirm every question), --no-wait (play: return once the game runs),
// --launcher-folder <folder> (the launcher's files; default: this program's folder).
// Exit codes: 0 done, 1 the pipeline failed, 2 usage or nothing to do, 3 the launcher
// restarted to finish its own update, 128 + the signal when SIGINT (130), SIGTERM (143) or
// SIGHUP (129) stopped it: transfers stopped, resume records on disk, the next run continues.
#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/CommandLine.h"
#include "app/ConsoleMainWindow.h"
#include "app/Startup.h"
#include "core/LauncherCore.h"
#include "core/VersionMap.h"
#include "data/UserSettings.h"
#include "loop/ThreadRegistry.h"
#include "pipeline/OfferQuery.h"
#include "pipeline/SpacePlan.h"
#include "pipeline/States.h"
#include "platform/Folders.h"
#include "platform/MachineData.h"
#include "transfer/HttpDownloader.h"
#include "util/Diagnostics.h"
#include "util/FileOps.h"
#include "util/Md5.h"
#include "util/PathText.h"

namespace {

constexpr const char* kNotUtf8Text =
    "launcher-cli: the folder name is not valid UTF-8 text; choose a folder whose name is "
    "UTF-8\n";

int Usage() {
  std::fprintf(
      stderr,
      "usage: launcher-cli [--yes] [--no-wait] [--offline] [--launcher-folder <folder>] <command>\n"
      "commands:\n"
      "  status                 what is installed where, what is pending, and what\n"
      "                         the publisher offers (not with --offline)\n"
      "  install [<folder>]     install the game (into <folder>, else the set folder)\n"
      "  update                 update the installed game\n"
      "  verify                 check every installed file and repair what differs\n"
      "  play                   update when needed, then start the game\n"
      "  predownload            fetch the next game version ahead of its release\n");
  return 2;
}

std::string Absolute(const std::string& path) {
  if (!path.empty() && path[0] == '/') return util::NormalizeFolderPath(path, false);
  char here[PATH_MAX] = {};
  if (!::getcwd(here, sizeof here)) return path;
  return util::NormalizeFolderPath(util::JoinPath(here, path), false);
}

// A byte count for the status lines, without the size text's padding.
std::string Bytes(std::uint64_t bytes) {
  std::string text = util::SizeText(static_cast<std::int64_t>(bytes));
  return text.erase(0, text.find_first_not_of(' '));
}

// The free space of each folder the launcher writes to.
void PrintFreeSpace(const std::string& game) {
  const std::pair<const char*, std::string> folders[] = {
      {"update folder", platform::UpdateFolder()},
      {"game folder", game},
      {"pre-download folder", platform::PredownloadFolder()},
  };
  for (const auto& [name, folder] : folders) {
    const util::DiskSpace space = util::GetDiskSpace(folder);
    const std::string shown = util::SafeExcerpt(pipeline::AbsoluteFolder(folder), 4096);
    std::printf("Free space:        %s %s (%s)\n", space.ok ? Bytes(space.freeBytes).c_str() : "?",
                name, shown.c_str());
  }
}

// What a plan needs on each file system it writes to, reserve included.
void PrintPlan(const char* label, const pipeline::SpacePlan& plan) {
  std::string line;
  for (const auto& need : plan.fileSystems()) {
    if (need.Required() == 0) continue;
    line += (line.empty() ? "" : "; ") + Bytes(need.Required()) + " in " +
            util::SafeExcerpt(need.folder, 4096) + " (" +
            (need.space.ok ? Bytes(need.space.freeBytes) : std::string("?")) + " free" +
            (need.Fits() ? ")" : ", not enough)");
  }
  std::printf("%s%s\n", label, line.empty() ? "nothing" : line.c_str());
}

// Asks the publisher what it offers, with the query the ready state uses (so a map refused
// there, for its signature or as a rollback, is refused here too), pumping the transfer engine
// on this thread until each step's answer has come. No worker runs for status: this thread
// owns the worker's model (the installed map's slot) meanwhile.
void PrintServerStatus() {
  core::LauncherCore& core = core::LauncherCore::Instance();
  core.LoadServiceSettings();
  transfer::DownloaderSettings settings;
  settings.gateUrls = core.Service().GateURLs;
  settings.trackUrl = core.Service().TrackURL;
  settings.caFile = core.Service().CaFile;
  settings.proxy = core.Service().Proxy;
  transfer::HttpDownloader& downloader = transfer::HttpDownloader::Instance();
  downloader.InitializeDownloader(settings, {});
  using Step = pipeline::OfferQuery::Step;
  pipeline::OfferQuery query;
  pipeline::OfferQuery::Outcome last;
  bool answered = false;  // the gate answered, whatever it said
  auto route = [&query, &last, &answered](std::uint32_t, int code, const std::string&,
                                          const char* data, std::int64_t size, const std::string&) {
    if (query.waiting() == Step::kGate && code >= 0) answered = true;
    last = query.OnAnswer(code,
                          data ? std::string(data, static_cast<std::size_t>(size)) : std::string());
  };
  auto await = [&] {
    while (query.waiting() != Step::kNone) downloader.Pump();
    return last;
  };
  query.Start(route, core::kEnterGame, pipeline::OfferQuery::GameMap::kParsed);
  pipeline::OfferQuery::Outcome outcome = await();
  if (outcome.step == Step::kGate) {
    // A gate that answered what cannot be used says so; only silence is "not reachable".
    if (answered) {
      std::printf("Server:            answer not usable (%s)\n",
                  util::SafeExcerpt(query.offer().refused, 200).c_str());
      std::printf("Update needs:      unknown (the server's answer is not usable)\n");
    } else {
      std::printf("Server:            not reachable\n");
      std::printf("Update needs:      unknown (server not reachable)\n");
    }
    downloader.ShutdownDownloader();
    return;
  }
  const pipeline::PublisherOffer& offer = query.offer();
  const bool mapTaken = outcome.taken;
  const std::string serverVersion = util::SafeExcerpt(offer.gameVersion, 64);  // printed
  const std::string local = core.Snapshot().localGameVersion.Get();
  std::printf(
      "Server version:    %s%s\n", serverVersion.empty() ? "(unknown)" : serverVersion.c_str(),
      !local.empty() && !serverVersion.empty() && serverVersion != local ? " (update available)"
                                                                         : "");
  if (!mapTaken) {
    std::printf("Server map:        not used (%s)\n",
                util::SafeExcerpt(offer.refused, 200).c_str());
    std::printf("Update needs:      unknown (no server map)\n");
  } else {
    // What the next update fetches: the files that differ from the installed map.
    core::VersionMap update;
    std::vector<std::string> removed;
    if (core.ReloadLocalGameMap())
      core::DiffVersionMaps(core.Worker().versionMaps[core::VersionSlot::kLocalGame], offer.gameMap,
                            update, removed);
    else
      update = offer.gameMap;
    PrintPlan(
        "Update needs:      ",
        pipeline::PlanUpdate(update, core::kGameMode, platform::UpdateFolder(), core.GamePath()));
  }
  std::string offered = "none";
  std::optional<pipeline::SpacePlan> preDownloadPlan;
  if (mapTaken && query.FetchPreDownloadMap() && await().taken &&
      pipeline::PreDownloadIsNewer(offer, local)) {
    const std::string version = util::SafeExcerpt(offer.preDownloadVersion, 64);
    core::VersionMap changed;
    std::vector<std::string> removed;
    if (core.ReloadLocalGameMap())
      core::DiffVersionMaps(core.Worker().versionMaps[core::VersionSlot::kLocalGame],
                            offer.preDownloadMap, changed, removed);
    std::int64_t bytes = 0;
    for (const auto& [key, entry] : changed) bytes += entry.size;
    const std::string folder = util::JoinPath(platform::PredownloadFolder(), version);
    const char* state = util::IsFile(folder + "/predownload_version_map.txt")       ? "complete"
                        : util::IsFile(folder + "/tmp_predownload_version_map.txt") ? "started"
                                                                                    : "not started";
    offered = "version " + version + ", " + std::to_string(changed.size()) + " files, " +
              util::SizeText(bytes) + " (" + state + ")";
    preDownloadPlan = pipeline::PlanPreDownload(changed, folder);
  }
  std::printf("Pre-download:      %s\n", offered.c_str());
  if (preDownloadPlan) PrintPlan("Pre-download needs: ", *preDownloadPlan);
  downloader.ShutdownDownloader();
}

// The interface language the launcher shows and what decided it: the build's channel, else
// the locale found at the first start (stored in the settings), else the locale now. The
// command line's set_language never decides it.
std::string LanguageInEffect(const core::LauncherCore& core, bool settingsStored) {
  constexpr int kChannelLanguage = 4;  // "zh_TW", the language of the CHANNEL_TW build
  const std::string channel = core::BuildChannel();
  if (channel == "CHANNEL_TW")
    return std::string(data::LanguageCodeOf(kChannelLanguage)) + " (fixed by the build's channel " +
           channel + ")";
  if (settingsStored)
    return core.User().userSettings.languageCode +
           " (stored in EnvConfig.json from the locale at the first start)";
  const std::string locale = platform::UserLocaleName();
  return std::string(data::LanguageCodeOf(data::LanguageIndexForLcid(platform::UserLcid()))) +
         " (from the locale " + util::SafeExcerpt(locale.empty() ? "C" : locale, 64) +
         "; no settings stored yet)";
}

int PrintStatus(bool online) {
  core::LauncherCore& core = core::LauncherCore::Instance();
  const bool settingsStored = core.LoadUserSettings();
  core.LoadDownloadRecord();
  core.LoadLocalLauncherVersion();
  core.LoadLocalGameVersion();
  char here[PATH_MAX] = {};
  const char* folder = ::getcwd(here, sizeof here) ? here : ".";
  const std::string game = core.GamePath();
  const std::string version = core.Snapshot().localGameVersion.Get();
  std::printf("Launcher folder:   %s\n", folder);
  std::printf("Launcher version:  %s\n", core.Snapshot().localLauncherVersion.Get().c_str());
  std::printf("Language:          %s\n", LanguageInEffect(core, settingsStored).c_str());
  std::printf("Game folder:       %s\n", util::SafeExcerpt(game, 4096).c_str());
  std::printf("Game installed:    %s\n", core.IsGameInstalled("") ? "yes" : "no");
  // The version texts come from a map a server sent.
  std::printf("Game version:      %s\n",
              version.empty() ? "(none)"
                              : util::SafeExcerpt(core.Snapshot().displayGameVersion.Get() + " (" +
                                                  version + ")")
                                    .c_str());
  std::printf("Unfinished update: %s\n", core.HasTmpGameVersionMap() ? "yes" : "no");
  // The replace mode copies the new executable and leaves it in the update folder.
  const util::Md5Result waiting =
      util::Md5OfFile(util::JoinPath(platform::UpdateFolder(), "launcher.exe"));
  const bool launcherWaiting = waiting.ok && waiting.md5 != util::Md5OfFile("./launcher.exe").md5;
  std::printf("Launcher update:   %s\n",
              launcherWaiting ? "waiting in the update folder" : "none waiting");
  std::vector<std::string> predownloads;
  util::ListSubfolders(platform::PredownloadFolder(), predownloads);
  std::string list;
  for (const auto& name : predownloads)
    list += (list.empty() ? "" : ", ") + util::SafeExcerpt(name, 64);
  std::printf("Pre-downloads:     %s\n", list.empty() ? "none" : list.c_str());
  PrintFreeSpace(game);
  if (!online) {
    std::printf("Update needs:      unknown (offline)\n");
    return 0;
  }
  PrintServerStatus();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  app::ConsoleOptions options;
  std::string launcherFolder;
  bool online = true;
  std::vector<std::string> words;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (word == "--yes" || word == "-y") {
      options.yes = true;
    } else if (word == "--offline") {
      online = false;
    } else if (word == "--no-wait") {
      options.waitForGame = false;
    } else if (word == "--launcher-folder" && i + 1 < argc) {
      launcherFolder = Absolute(argv[++i]);
    } else if (word.rfind("--", 0) == 0) {
      return Usage();
    } else {
      words.push_back(word);
    }
  }
  if (words.empty()) return Usage();
  const std::string& command = words[0];
  const bool takesFolder = command == "install";
  if (words.size() > (takesFolder ? 2u : 1u)) return Usage();
  if (command == "install") {
    options.command = app::ConsoleCommand::kInstall;
    if (words.size() == 2) options.gameFolder = Absolute(words[1]);
    // The settings keep the folder as UTF-8 text: another name would come back changed and
    // the next run would find no game there.
    if (!util::IsValidUtf8(options.gameFolder)) {
      std::fprintf(stderr, "%s", kNotUtf8Text);
      return 2;
    }
  } else if (command == "update") {
    options.command = app::ConsoleCommand::kUpdate;
  } else if (command == "verify") {
    options.command = app::ConsoleCommand::kVerify;
  } else if (command == "play") {
    options.command = app::ConsoleCommand::kPlay;
  } else if (command == "predownload") {
    options.command = app::ConsoleCommand::kPredownload;
  } else if (command != "status") {
    return Usage();
  }

  if (!launcherFolder.empty()) platform::SetLauncherFolder(launcherFolder);
  const std::string folder = platform::BaseFolder();
  // The default game folder is named after the launcher's, and a first run stores it.
  if (command != "status" && !util::IsValidUtf8(folder)) {
    std::fprintf(stderr, "%s", kNotUtf8Text);
    return 2;
  }
  if (::chdir(folder.c_str()) != 0) {
    std::fprintf(stderr, "launcher-cli: cannot enter the launcher folder %s\n", folder.c_str());
    return 2;
  }
  app::SetStartupCommandLine(app::ParseCommandLine({argv[0]}));
  if (command == "status") return PrintStatus(online);

  int exitCode = -1;  // set when the command ends; a signal may end the run before
  // Set before any thread starts; every state change reaches the console window in order.
  core::LauncherCore::Instance().Hooks().onStateChange = [](int, int to) {
    const int mode = core::LauncherCore::Instance().Snapshot().currentMode.load();
    kit::PostTask(kit::kUiThread, [to, mode] { app::ConsoleMainWindow::StateEntered(to, mode); });
  };
  core::LauncherCore::Instance().Hooks().onDownloadRetry =
      [](const std::string& path, int attempt, int attempts, const std::string& reason) {
        kit::PostTask(kit::kUiThread,
                      [=] { app::ConsoleMainWindow::Retrying(path, attempt, attempts, reason); });
      };
  app::StartupHooks hooks;
  hooks.makeMainWindow = [&](std::function<void()> quit) -> std::unique_ptr<kit::MessageTarget> {
    return std::make_unique<app::ConsoleMainWindow>(options, &exitCode, std::move(quit));
  };
  hooks.onInstanceHeld = [] {
    std::fprintf(stderr, "launcher-cli: another launcher runs from this account; close it first\n");
    return 1;
  };
  const int result = app::RunNormal(hooks);
  // A measure for the developers: how long the worker left the transfers unserved at most.
  // The worker has ended here, so its figures can be read.
  if (std::getenv("LAUNCHER_REPORT_LONGEST_WAIT"))
    std::fprintf(
        stderr, "longest wait of the worker: %lld ms\n",
        static_cast<long long>(transfer::HttpDownloader::Instance().LongestPumpGap().count()));
  // And how the transfers followed the link (the benchmarks print it beside their times).
  if (std::getenv("LAUNCHER_REPORT_FLIGHT")) {
    const transfer::FlightFigures flight = transfer::HttpDownloader::Instance().Flight();
    std::fprintf(stderr,
                 "transfers in flight: settled %zu, most %zu; rate %.1f MB/s, first byte %.1f ms, "
                 "target %.2f MiB\n",
                 flight.settledTransfers, flight.mostTransfers, flight.bytesPerSecond / 1e6,
                 static_cast<double>(flight.firstByte.count()) / 1000.0,
                 static_cast<double>(flight.targetBytes) / (1 << 20));
  }
  if (result != 0 || exitCode >= 0) return result != 0 ? result : exitCode;
  std::fprintf(stderr, "stopped; the next run continues\n");
  const int signal = app::TerminationSignal();
  return 128 + (signal != 0 ? signal : SIGINT);
}
