#include "pipeline/EnterGameState.h"

#include <utility>

#include "core/LauncherCore.h"
#include "core/Messages.h"
#include "core/TelemetryReports.h"
#include "core/VersionMap.h"
#include "pipeline/GameMapAhead.h"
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

std::chrono::milliseconds MinutesOr(std::int32_t minutes, std::chrono::milliseconds fallback) {
  return minutes >= 1 && minutes <= 99 ? std::chrono::minutes(minutes) : fallback;
}

}  // namespace

void EnterGameState::Enter(core::State*) {
  core::LauncherCore& core = core::LauncherCore::Instance();
  core.NotifyUi(core::WM_STATE_CHANGED, 0, 0);
  status = 0;
  offer.Cancel();
  const data::ServiceSettings& settings = core.Service();
  contentPeriod = MinutesOr(settings.RefreshInterval, std::chrono::hours(8));
  launcherCheckPeriod = MinutesOr(settings.UpdateInterval, std::chrono::hours(12));
  gameCheckPeriod =
      MinutesOr(settings.UpdateInterval, std::chrono::minutes(30)) + std::chrono::minutes(1);
  core.Worker().lastLauncherCheck = util::SteadyTickNow();
  // The clock's start: the first check follows as soon as the clock has run a period.
  core.Worker().lastGameCheck = {};

  offlineRetryAt = core.Offline().Now() + core::OfflinePlay::kRetryPeriod;
  const bool updateWaiting = core.Publish().launcherReplaced ||
                             core.Publish().browserUpdatePending ||
                             core.Publish().fontUpdatePending;
  announcePending = updateWaiting && core.Worker().announceLauncherUpdate;
  if (announcePending) {
    // The notice would bring the window over a game that runs (one started while the
    // publisher was silent): it waits until the game has ended (Update looks).
    if (core::LauncherCore::IsGameRunning()) return;
    if (AnnounceLauncherUpdate()) return;
  }
  if (!core.Asks().playRequested) return;
  StartInstalledGame();
}

bool EnterGameState::AnnounceLauncherUpdate() {
  core::LauncherCore& core = core::LauncherCore::Instance();
  announcePending = false;
  if (!std::exchange(core.Worker().announceLauncherUpdate, false)) return false;
  core.NotifyUi(core::WM_SHOW_LAUNCHER, 0, 0);
  if (core.Worker().forceLauncherUpdate) {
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
  const auto now = util::SteadyTickNow();
  GameMapAhead::Instance().Expire(GameMapAhead::Clock::now());
  if (now - core.Worker().lastContentRefresh >= contentPeriod) {
    core.Worker().lastContentRefresh = now;
    core.NotifyUi(core::WM_CONTENT_READY, 0, 0);
  }
  if (announcePending && std::chrono::steady_clock::now() >= nextAnnounceLook) {
    nextAnnounceLook = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    if (!core::LauncherCore::IsGameRunning()) AnnounceLauncherUpdate();
  }
  if (offer.waiting() != OfferQuery::Step::kNone) return;
  // One queued body at a time, posted beside the transfers; the next goes once it is done.
  // A body whose post fails is lost, as it always was. While the publisher is silent the
  // queued records wait: they go once it answers.
  if (post == 0 && !core.Offline().Offered()) {
    if (const std::optional<std::string> body = core::QueuedReports().TakeFront()) {
      // A state change leaves the post to go out; its end then concerns a state gone.
      const std::uint64_t asked = core.Worker().stateChangeCount;
      post =
          downloader.RequestPostJson(*body, [asked](std::uint32_t, int, const std::string&,
                                                    const char*, std::int64_t, const std::string&) {
            core::LauncherCore& owner = core::LauncherCore::Instance();
            core::State* current = owner.Worker().currentState.get();
            if (owner.Worker().stateChangeCount != asked || !current) return;
            if (auto* ready = dynamic_cast<EnterGameState*>(current)) ready->post = 0;
          });
    }
  }
  // Offline, the start-up check goes again after a while, the launcher's own first; its
  // failures stay silent and lead back here.
  if (core.Offline().Offered() && core.Offline().Now() >= offlineRetryAt) {
    offlineRetryAt = core.Offline().Now() + core::OfflinePlay::kRetryPeriod;
    core.StartLauncherPipeline();
    return;
  }
  if (now - core.Worker().lastLauncherCheck >= launcherCheckPeriod) {
    core.Worker().lastLauncherCheck = now;
    core.StartLauncherPipeline();
    return;
  }
  if (now - core.Worker().lastGameCheck < gameCheckPeriod) return;
  if (core.Publish().localGameVersion.Get().empty()) return;
  core.Worker().lastGameCheck = now;
  offer.Start(RequestRoute(), core::kEnterGame);
}

void EnterGameState::Exit(core::State*) { offer.Cancel(); }

void EnterGameState::OnRequestDone(int code, const std::string&, const char* data, std::size_t size,
                                   const std::string&) {
  // A step not taken waits for the next period.
  const OfferQuery::Step asked = offer.waiting();
  const OfferQuery::Outcome outcome =
      offer.OnAnswer(code, data ? std::string(data, size) : std::string());
  // The publisher is back after offline play was offered: the start-up check runs again, the
  // launcher's own first, as at a start (the game's offer comes after it).
  if (code >= 0 && asked == OfferQuery::Step::kGate &&
      core::LauncherCore::Instance().NotePublisherAnswered()) {
    offer.Cancel();
    core::LauncherCore::Instance().StartLauncherPipeline();
    return;
  }
  if (!outcome.taken) return;
  if (outcome.step == OfferQuery::Step::kGameMap) OnRemoteGameMap();
  if (outcome.step == OfferQuery::Step::kPreDownloadMap) OnRemotePredownloadMap();
}

void EnterGameState::OnRemoteGameMap() {
  core::LauncherCore& core = core::LauncherCore::Instance();
  core.Publish().targetGameVersion = offer.offer().gameVersion;
  if (core.HasPendingGameUpdate()) core.NotifyUi(core::WM_REFRESH_ACTION, 0, 0);
  if (core.Worker().preDownloadState || core.Asks().predownloadUserPaused) return;
  if (!core.Worker().predownloadFolders.empty() && core.PrunePredownloadFolders() <= 0)
    core.NotifyUi(core::WM_PREDLC_PAGE, core::kPreDlcPageEmpty, 0);
  if (!offer.FetchPreDownloadMap()) core.NotifyUi(core::WM_PREDLC_PAGE, core::kPreDlcPageEmpty, 0);
}

void EnterGameState::OnRemotePredownloadMap() {
  core::LauncherCore& core = core::LauncherCore::Instance();
  core::VersionMap& remote = core.Worker().versionMaps[core::VersionSlot::kRemotePreDownload];
  remote = std::move(offer.offer().preDownloadMap);
  const std::string version = offer.offer().preDownloadVersion;
  core.Publish().predownloadTarget = version;
  int page = core::kPreDlcPageEmpty;
  if (PreDownloadIsNewer(offer.offer(), core.Publish().localGameVersion.Get())) {
    const int complete = core.CheckPredownloadComplete();
    if (complete == 0) {
      page = core::kPreDlcPageFinish;
    } else if (complete > 0) {
      if (core.Asks().predownloadRequested) {
        core.StartPreDownload();
        return;
      }
      if (core.ReloadLocalGameMap()) {
        core::VersionMap& update = core.Worker().versionMaps[core::VersionSlot::kUpdatePreDownload];
        std::vector<std::string> removed;
        core::DiffVersionMaps(core.Worker().versionMaps[core::VersionSlot::kLocalGame], remote,
                              update, removed);
        if (update.empty()) {
          page = core::kPreDlcPageFinish;
        } else {
          std::int64_t size = 0;
          for (const auto& [key, entry] : update) size += entry.size;
          core.Publish().predownloadSize = size;
          core.Publish().plannedPreDownloadBytes = static_cast<std::int64_t>(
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
