#include "pipeline/EnterGameState.h"

#include <sys/stat.h>

#include "core/LauncherCore.h"
#include "core/Messages.h"
#include "core/TelemetryReports.h"
#include "core/VersionMap.h"
#include "pipeline/MapTrust.h"
#include "pipeline/SpacePlan.h"
#include "pipeline/States.h"
#include "platform/Folders.h"
#include "util/FileOps.h"
#include "util/Md5.h"
#include "util/PathText.h"
#include "util/TickClock.h"

namespace pipeline {

namespace {

std::uint32_t MinutesOr(std::int32_t minutes, std::uint32_t fallback) {
  return minutes >= 1 && minutes <= 99 ? static_cast<std::uint32_t>(minutes) * 60000u : fallback;
}

}  // namespace

void EnterGameState::Enter(core::State*) {
  core::LauncherCore& core = core::LauncherCore::Instance();
  core.NotifyUi(core::WM_STATE_CHANGED, 0, 0);
  status = 0;
  checkStep = CheckStep::kNone;
  dlcAddresses.clear();
  preDlcAddresses.clear();
  const data::ServiceSettings& settings = core.serviceSettings;
  contentPeriod = MinutesOr(settings.RefreshInterval, 28800000u);
  launcherCheckPeriod = MinutesOr(settings.UpdateInterval, 43200000u);
  gameCheckPeriod = MinutesOr(settings.UpdateInterval, 1800000u) + 60000u;
  core.lastLauncherCheck = util::GetTickCount();
  core.lastGameCheck = 0;

  const bool updateWaiting =
      core.launcherReplaced || core.browserUpdatePending || core.fontUpdatePending;
  if (updateWaiting && core.announceLauncherUpdate.exchange(false)) {
    core.NotifyUi(core::WM_SHOW_LAUNCHER, 0, 0);
    if (core.forceLauncherUpdate) {
      core.ShowMessage(nullptr, "STRING_UPDATE_NOTICE", "STRING_UPDATE_LAUNCHER", "",
                       "STRING_CONFIRM", [&core](int) { core.RestartLauncher(); });
    } else {
      core.ShowMessage(nullptr, "STRING_UPDATE_NOTICE", "STRING_UPDATE_LAUNCHER", "STRING_CANCEL",
                       "STRING_CONFIRM", [&core](int answer) {
                         if (answer == 1) core.RestartLauncher();
                       });
    }
    return;
  }
  if (!core.playRequested) return;
  const std::string game = core.GamePath();
  const util::Md5Result map = util::Md5OfFile(util::JoinPath(game, "version_map.txt"));
  if (!map.ok) {
    core.ShowMessage(nullptr, "STRING_ERROR_NOTICE", "STRING_ERROR_CHECK_GAME_FAILED", "",
                     "STRING_CONFIRM", nullptr);
    return;
  }
  const std::string gid = util::JoinPath(platform::SaveFolder(), "gid.txt");
  if (util::IsFile(gid)) {
    const std::string saves = util::JoinPath(game, "save");
    util::CreateFolderTree(saves);
    // A link at the folder's name would take the copy wherever it points: the id then waits.
    struct stat info {};
    if (::lstat(saves.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
        util::CopyFileOver(gid, util::JoinPath(saves, "gid.txt")))
      util::DeleteFile(gid);
  }
  core.NotifyUi(core::WM_HIDE_LAUNCHER, 0, 0);
  core.RunGame(map.md5);
  core.MarkGameStarted();
}

void EnterGameState::Update() {
  core::LauncherCore& core = core::LauncherCore::Instance();
  transfer::HttpDownloader& downloader = transfer::HttpDownloader::Instance();
  const std::uint32_t now = util::GetTickCount();
  if (now - core.lastContentRefresh >= contentPeriod) {
    core.lastContentRefresh = now;
    core.NotifyUi(core::WM_CONTENT_READY, 0, 0);
  }
  if (checkStep != CheckStep::kNone) return;
  if (const std::optional<std::string> body = core::QueuedReports().TakeFront())
    downloader.PostJson(*body);
  if (checkStep != CheckStep::kNone) return;
  if (now - core.lastLauncherCheck >= launcherCheckPeriod) {
    core.lastLauncherCheck = now;
    core.StartLauncherPipeline();
    return;
  }
  if (now - core.lastGameCheck < gameCheckPeriod) return;
  if (core.localGameVersion.Get().empty()) return;
  core.lastGameCheck = now;
  checkStep = CheckStep::kGate;
  request = downloader.RequestMemory(downloader.GateBases(), GateQuery(), "", RequestRoute(),
                                     core::kEnterGame);
}

void EnterGameState::Exit(core::State*) {
  transfer::HttpDownloader::Instance().CancelMemoryRequest(request);
  request = 0;
}

void EnterGameState::OnRequestDone(int code, const std::string&, const char* data, std::size_t size,
                                   const std::string&) {
  const CheckStep step = checkStep;
  checkStep = CheckStep::kNone;
  request = 0;
  if (code < 0) return;  // the next attempt follows after the period
  const std::string body = data ? std::string(data, size) : std::string();
  switch (step) {
    case CheckStep::kGate:
      OnGateAnswer(body);
      break;
    case CheckStep::kRemoteGameMap:
      OnRemoteGameMap(body);
      break;
    case CheckStep::kRemotePredownloadMap:
      OnRemotePredownloadMap(body);
      break;
    default:
      break;
  }
}

void EnterGameState::OnGateAnswer(const std::string& body) {
  std::string error;
  if (!ParseGameGateAnswer(body, dlcAddresses, preDlcAddresses, error)) return;
  RequestMap(dlcAddresses, CheckStep::kRemoteGameMap);
}

void EnterGameState::RequestMap(const std::vector<std::string>& addresses, CheckStep step) {
  DownloadAddresses() = addresses;
  checkStep = step;
  request = RequestRemoteMap(addresses, "version_map.txt", RequestRoute(), core::kEnterGame);
}

void EnterGameState::OnRemoteGameMap(const std::string& body) {
  core::LauncherCore& core = core::LauncherCore::Instance();
  std::string version;
  std::string refused;
  if (!core::FindMapVersion(body, version) || version.empty()) return;
  // The signature comes from where the map came from.
  if (!AcceptRemoteMap(MapRole::kGame, dlcAddresses, "version_map.txt", body, refused)) return;
  core.targetGameVersion = version;
  if (core.HasPendingGameUpdate()) core.NotifyUi(core::WM_REFRESH_ACTION, 0, 0);
  if (core.preDownloadState || core.predownloadUserPaused) return;
  if (!core.predownloadFolders.empty() && core.PrunePredownloadFolders() <= 0)
    core.NotifyUi(core::WM_PREDLC_PAGE, core::kPreDlcPageEmpty, 0);
  if (preDlcAddresses.empty()) {
    core.NotifyUi(core::WM_PREDLC_PAGE, core::kPreDlcPageEmpty, 0);
    return;
  }
  RequestMap(preDlcAddresses, CheckStep::kRemotePredownloadMap);
}

void EnterGameState::OnRemotePredownloadMap(const std::string& body) {
  core::LauncherCore& core = core::LauncherCore::Instance();
  core::VersionMap& remote = core.versionMaps["_remote_predownload_version_"];
  std::string error;
  if (!AcceptRemoteMap(MapRole::kPreDownload, preDlcAddresses, "version_map.txt", body, error) ||
      !core::ParseVersionMap(body, remote, error))
    return;
  const std::string version = core::MapVersion(remote);
  if (!IsPlainName(version)) return;  // it names the version's folder
  core.predownloadTarget = version;
  int page = core::kPreDlcPageEmpty;
  if (core::CompareVersions(version, core.localGameVersion.Get(), core.targetGameVersion.Get()) ==
      1) {
    const int complete = core.CheckPredownloadComplete();
    if (complete == 0) {
      page = core::kPreDlcPageFinish;
    } else if (complete > 0) {
      if (core.predownloadRequested) {
        core.StartPreDownload();
        return;
      }
      if (core.ReloadLocalGameMap()) {
        core::VersionMap& update = core.versionMaps["_update_predownload_version_"];
        std::vector<std::string> removed;
        core::DiffVersionMaps(core.versionMaps["_local_game_version_"], remote, update, removed);
        if (update.empty()) {
          page = core::kPreDlcPageFinish;
        } else {
          std::int64_t size = 0;
          for (const auto& [key, entry] : update) size += entry.size;
          core.predownloadSize = size;
          core.plannedPreDownloadBytes = static_cast<std::int64_t>(
              PlanPreDownload(update, util::JoinPath(platform::PredownloadFolder(), version))
                  .Required());
          page = core::kPreDlcPageBefore;
        }
      }
    }
  }
  core.NotifyUi(core::WM_PREDLC_PAGE, page, 0);
}

}  // namespace pipeline
