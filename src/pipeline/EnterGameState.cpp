#include "pipeline/EnterGameState.h"

#include "core/LauncherCore.h"
#include "core/Messages.h"
#include "core/TelemetryReports.h"
#include "core/VersionMap.h"
#include "pipeline/GameStart.h"
#include "pipeline/MapTrust.h"
#include "pipeline/SpacePlan.h"
#include "pipeline/States.h"
#include "platform/Folders.h"
#include "util/FileOps.h"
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

  offlineRetryAt = core.offline.Now() + core::OfflinePlay::kRetryPeriod;
  const bool updateWaiting =
      core.launcherReplaced || core.browserUpdatePending || core.fontUpdatePending;
  announcePending = updateWaiting && core.announceLauncherUpdate;
  if (announcePending) {
    // The notice would bring the window over a game that runs (one started while the
    // publisher was silent): it waits until the game has ended (Update looks).
    if (core::LauncherCore::IsGameRunning()) return;
    if (AnnounceLauncherUpdate()) return;
  }
  if (!core.playRequested) return;
  StartInstalledGame();
}

bool EnterGameState::AnnounceLauncherUpdate() {
  core::LauncherCore& core = core::LauncherCore::Instance();
  announcePending = false;
  if (!core.announceLauncherUpdate.exchange(false)) return false;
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
  return true;
}

void EnterGameState::Update() {
  core::LauncherCore& core = core::LauncherCore::Instance();
  transfer::HttpDownloader& downloader = transfer::HttpDownloader::Instance();
  const std::uint32_t now = util::GetTickCount();
  if (now - core.lastContentRefresh >= contentPeriod) {
    core.lastContentRefresh = now;
    core.NotifyUi(core::WM_CONTENT_READY, 0, 0);
  }
  if (announcePending && std::chrono::steady_clock::now() >= nextAnnounceLook) {
    nextAnnounceLook = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    if (!core::LauncherCore::IsGameRunning()) AnnounceLauncherUpdate();
  }
  if (checkStep != CheckStep::kNone) return;
  // While the publisher is silent the queued records wait: they go once it answers.
  if (!core.offline.Offered() && !downloader.telemetryQueue.empty()) {
    const std::string body = std::move(downloader.telemetryQueue.front());
    downloader.telemetryQueue.pop_front();
    downloader.PostJson(body);
  }
  if (checkStep != CheckStep::kNone) return;
  // Offline, the start-up check goes again after a while, the launcher's own first; its
  // failures stay silent and lead back here.
  if (core.offline.Offered() && core.offline.Now() >= offlineRetryAt) {
    core.StartLauncherPipeline();
    return;
  }
  if (now - core.lastLauncherCheck >= launcherCheckPeriod) {
    core.lastLauncherCheck = now;
    core.StartLauncherPipeline();
    return;
  }
  if (now - core.lastGameCheck < gameCheckPeriod) return;
  if (core.localGameVersion.Get().empty()) return;
  core.lastGameCheck = now;
  checkStep = CheckStep::kGate;
  downloader.activeBaseUrls = downloader.gateBaseUrls;
  request = downloader.RequestMemory(GateQuery(), "", RequestRoute(), core::kEnterGame);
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
  if (step == CheckStep::kGate) core::LauncherCore::Instance().NotePublisherAnswered();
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
  transfer::HttpDownloader& downloader = transfer::HttpDownloader::Instance();
  downloader.downloadBaseUrls = addresses;
  checkStep = step;
  downloader.activeBaseUrls = downloader.downloadBaseUrls;
  request = RequestRemoteMap("version_map.txt", RequestRoute(), core::kEnterGame);
}

void EnterGameState::OnRemoteGameMap(const std::string& body) {
  core::LauncherCore& core = core::LauncherCore::Instance();
  std::string version;
  std::string refused;
  if (!core::FindMapVersion(body, version) || version.empty()) return;
  // The signature comes from where the map came from; other states may have moved the
  // addresses while the answer was on its way.
  transfer::HttpDownloader::Instance().activeBaseUrls = dlcAddresses;
  if (!AcceptRemoteMap(MapRole::kGame, "version_map.txt", body, refused)) return;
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
  transfer::HttpDownloader::Instance().activeBaseUrls = preDlcAddresses;
  if (!AcceptRemoteMap(MapRole::kPreDownload, "version_map.txt", body, error) ||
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
