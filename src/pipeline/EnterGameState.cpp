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

std::chrono::milliseconds MinutesOr(std::int32_t minutes, std::chrono::milliseconds fallback) {
  return minutes >= 1 && minutes <= 99 ? std::chrono::minutes(minutes) : fallback;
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
  contentPeriod = MinutesOr(settings.RefreshInterval, std::chrono::hours(8));
  launcherCheckPeriod = MinutesOr(settings.UpdateInterval, std::chrono::hours(12));
  gameCheckPeriod =
      MinutesOr(settings.UpdateInterval, std::chrono::minutes(30)) + std::chrono::minutes(1);
  core.lastLauncherCheck = util::SteadyTickNow();
  // The clock's start: the first check follows as soon as the clock has run a period.
  core.lastGameCheck = {};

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
  const auto now = util::SteadyTickNow();
  if (now - core.lastContentRefresh >= contentPeriod) {
    core.lastContentRefresh = now;
    core.NotifyUi(core::WM_CONTENT_READY, 0, 0);
  }
  if (checkStep != CheckStep::kNone) return;
  // One queued body at a time, posted beside the transfers; the next goes once it is done.
  // A body whose post fails is lost, as it always was.
  if (post == 0 && !downloader.telemetryQueue.empty()) {
    const std::string body = std::move(downloader.telemetryQueue.front());
    downloader.telemetryQueue.pop_front();
    // A state change leaves the post to go out; its end then concerns a state gone.
    const std::uint64_t asked = core.stateChangeCount;
    post = downloader.RequestPostJson(body, [asked](std::uint32_t, int, const std::string&,
                                                    const char*, std::int64_t, const std::string&) {
      core::LauncherCore& owner = core::LauncherCore::Instance();
      if (owner.stateChangeCount != asked || !owner.currentState) return;
      if (auto* ready = dynamic_cast<EnterGameState*>(owner.currentState.get())) ready->post = 0;
    });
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
