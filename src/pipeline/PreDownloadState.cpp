// PreDownloadState: the next game version's files, fetched ahead of time while the current
// version is played. Its stages are PreDownloadStage.
#include "pipeline/PreDownloadState.h"

#include <unordered_set>

#include "core/LauncherCore.h"
#include "core/Messages.h"
#include "core/VersionMap.h"
#include "loop/ThreadRegistry.h"
#include "pipeline/MapTrust.h"
#include "pipeline/SharedContent.h"
#include "pipeline/SpacePlan.h"
#include "pipeline/States.h"
#include "platform/Folders.h"
#include "util/Diagnostics.h"
#include "util/FileOps.h"
#include "util/PathText.h"

namespace pipeline {

namespace {

// The map is written under this name when a requested download is about to start and takes the
// second name in CheckCompletion, once no file is outstanding. A version folder that still holds
// the "tmp_" name therefore belongs to a download that has not completed.
constexpr const char* kTmpMap = "tmp_predownload_version_map.txt";
constexpr const char* kDoneMap = "predownload_version_map.txt";

}  // namespace

PreDownloadState::~PreDownloadState() {
  // A later pre-download state must not take this one's answer.
  transfer::HttpDownloader::Instance().CancelMemoryRequest(request_);
  NewPreDownloadRun();
  core::LauncherCore::Instance().Publish().predownloadStage = Stage::kIdle;
}

// The one place that assigns stage_ after construction, so the published stage cannot drift from
// the state's own.
void PreDownloadState::SetStage(Stage stage) {
  stage_ = stage;
  core::LauncherCore::Instance().Publish().predownloadStage = stage;
}

// Depends on the published target version, which EvaluateMap sets once the map has passed its
// checks. Before that the path does not name this run's folder.
std::string PreDownloadState::VersionFolder() const {
  return util::JoinPath(platform::PredownloadFolder(),
                        core::LauncherCore::Instance().Publish().predownloadTarget.Get());
}

void PreDownloadState::Enter(core::State*) {
  if (!util::IsFolder(platform::PredownloadFolder()))
    util::CreateFolderTree(platform::PredownloadFolder());
  // Stays false until EvaluateMap finds files that differ. Finish reads it to tell "files are
  // waiting" from "nothing left to fetch".
  hasWork = false;
  NewPreDownloadRun();
  SetStage(Stage::kAskGate);
  // Any positive status makes the next Update run the step of the current stage, here the gate
  // question.
  status = 1;
  core::LauncherCore::Instance().NotifyUi(core::WM_PREDLC_PAGE, core::kPreDlcPageDownload,
                                          core::kPreDlcPageChecking);
}

// The sign of status drives this: positive runs the step of stage_, zero waits for an answer or
// for files, negative together with kFailed reports the failure. The steps that start something
// set status to 0, so that they are not started again on the next call.
void PreDownloadState::Update() {
  transfer::HttpDownloader& downloader = transfer::HttpDownloader::Instance();
  if (status > 0) {
    switch (stage_) {
      case Stage::kAskGate:
        status = 0;
        request_ = downloader.RequestMemory(downloader.GateBases(), GateQuery(), "",
                                            PreDownloadRequestRoute(), core::kPreDownload);
        break;
      case Stage::kFetchMap:
        status = 0;
        request_ = RequestRemoteMap(addresses_, "version_map.txt", PreDownloadRequestRoute(),
                                    core::kPreDownload);
        break;
      case Stage::kDownloading:
        StartDownloads();
        break;
      case Stage::kFinishing:
        Finish();  // deletes this state
        // Returns instead of breaking: after Finish no member may be touched.
        return;
      default:
        break;
    }
    return;
  }
  // HandleFailure moves the stage to kIdle but leaves status negative, so later calls match no
  // branch here and the message is shown once.
  if (status < 0 && stage_ == Stage::kFailed) {
    HandleFailure();  // may delete this state
    return;
  }
  // Files report in through OnFileDone, which just counts. Completion is noticed here, on a later
  // Update.
  if (status == 0 && stage_ == Stage::kDownloading) CheckCompletion();
}

// Serves both the gate question and the map request; stage_ tells which one was answered. Status
// is set to -1 up front, so a path that returns early counts as failed unless it sets another
// value.
void PreDownloadState::OnRequestDone(int code, const std::string& request, const char* data,
                                     std::size_t size, const std::string& message) {
  // The request is over, so the destructor has no running one left to cancel.
  request_ = 0;
  status = -1;
  const std::string body = data ? std::string(data, size) : std::string();
  if (code < 0) {
    SetStage(Stage::kFailed);
    errorTitle = "PreDlc Request:5 Failed:" + util::SafeExcerpt(message);
    errorText = request;
    return;
  }
  if (stage_ == Stage::kAskGate) {
    std::vector<std::string> addresses;
    std::vector<std::string> preAddresses;
    std::string error;
    if (!ParseGameGateAnswer(body, addresses, preAddresses, error)) {
      SetStage(Stage::kFailed);
      errorTitle = "PreDlc parse gate dlcAddr Failed:" + util::SafeExcerpt(error);
      errorText = util::SafeExcerpt(body);
    } else if (preAddresses.empty()) {
      SetStage(Stage::kFailed);  // nothing offered: the pre-download ends without a message
      // An empty title is the signal for HandleFailure to stop without showing anything.
      errorTitle.clear();
    } else {
      // Its own list: the pipeline's download addresses stay the game's.
      addresses_ = preAddresses;
      SetStage(Stage::kFetchMap);
      status = 2;
    }
    return;
  }
  if (stage_ == Stage::kFetchMap) {
    EvaluateMap(body);
    return;
  }
  SetStage(Stage::kFailed);
  errorTitle = "PreDlc Request:5 Failed: unknown";
  errorText = request;
}

// Turns the map's text into the list of files to fetch and picks the next stage. It runs with
// status still at -1 from OnRequestDone, so the failing paths need to set just the stage and the
// texts.
void PreDownloadState::EvaluateMap(const std::string& body) {
  core::LauncherCore& core = core::LauncherCore::Instance();
  core::VersionMap& remote = core.Worker().versionMaps[core::VersionSlot::kRemotePreDownload];
  std::string error;
  // Its signature comes from where the map came from, whatever the ready state set meanwhile.
  if (!AcceptRemoteMap(MapRole::kPreDownload, "version_map.txt", body, error) ||
      !core::ParseVersionMap(body, remote, error)) {
    SetStage(Stage::kFailed);
    errorTitle = "PreDlc parse remote Failed: :" + util::SafeExcerpt(error);
    errorText = util::SafeExcerpt(body);
    return;
  }
  const std::string version = core::MapVersion(remote);
  // The version names a folder: a text that is not a plain name counts as unparsable.
  const int order = IsPlainName(version)
                        ? core::CompareVersions(version, core.Publish().localGameVersion.Get(),
                                                core.Publish().targetGameVersion.Get())
                        : -2;
  // Only 1 lets the pre-download go on. A version such as "../x" that is no plain name never
  // reaches the comparison: it gets -2, falls to the default case and reads "PreDlc check
  // failed:-2".
  if (order != 1) {
    SetStage(Stage::kFailed);
    switch (order) {
      case -7:
        errorTitle = core.LanguageText("STRING_ERROR_DLC_OUTDATED");
        break;
      case -6:
        errorTitle = core.LanguageText("STRING_ERROR_DLC_LAST");
        break;
      case -5:
        errorTitle = core.LanguageText("STRING_ERROR_DLC_FIRST");
        break;
      default:
        errorTitle = "PreDlc check failed:" + std::to_string(order);
        break;
    }
    errorText.clear();
    return;
  }
  // Has to come before VersionFolder, which builds its path from this value.
  core.Publish().predownloadTarget = version;
  const std::string folder = VersionFolder();
  if (!util::IsFolder(folder)) util::CreateFolderTree(folder);
  // Without a request this pass just works out what would be fetched, and leaves no map behind
  // that CheckCompletion could later rename.
  if (core.Asks().predownloadRequested)
    util::WriteFileAtomically(util::JoinPath(folder, kTmpMap), body);
  core::VersionMap& update = core.Worker().versionMaps[core::VersionSlot::kUpdatePreDownload];
  update.clear();
  if (core.ReloadLocalGameMap()) {
    std::vector<std::string> removed;
    core::DiffVersionMaps(core.Worker().versionMaps[core::VersionSlot::kLocalGame], remote, update,
                          removed);
  }
  // Downloading follows only if files differ and the download was requested. If files differ
  // without a request, Finish is reached with hasWork still true and offers the download instead.
  Stage next = Stage::kFinishing;
  if (!update.empty()) {
    hasWork = true;
    core.Publish().plannedPreDownloadBytes =
        static_cast<std::int64_t>(PlanPreDownload(update, folder).Required());
    next = core.Asks().predownloadRequested ? Stage::kDownloading : Stage::kFinishing;
  }
  SetStage(next);
  // Carries the stage's number, but Update looks at its sign alone.
  status = static_cast<int>(next);
}

void PreDownloadState::StartDownloads() {
  core::LauncherCore& core = core::LauncherCore::Instance();
  transfer::HttpDownloader& downloader = transfer::HttpDownloader::Instance();
  downloader.CancelAll();
  // Set before any file is queued: a failure reported from inside DownloadFile sets -1, which a
  // later reset would wipe out.
  status = 0;
  downloader.ResetSpeedStats();
  const core::VersionMap& update = core.Worker().versionMaps[core::VersionSlot::kUpdatePreDownload];
  remaining = 0;
  const std::string folder = VersionFolder();
  // Nothing is fetched that the version folder's disk cannot take.
  const SpacePlan plan = PlanPreDownload(update, folder);
  // Replaces the figure from EvaluateMap with one planned at the moment the download starts.
  core.Publish().plannedPreDownloadBytes = static_cast<std::int64_t>(plan.Required());
  if (const FileSystemNeed* shortfall = plan.Shortfall()) {
    SetStage(Stage::kFailed);
    status = -1;
    errorTitle = DiskSpaceText(*shortfall);
    errorText.clear();
    return;
  }
  // Files are stored under their MD5: content that several keys share is one file, fetched
  // once for the first of them, never by two transfers at a time. The update copies it for
  // the others.
  std::unordered_set<std::string> stored;
  // Skips the first key of each run and collects the rest. If a, b and c share one MD5, b and c
  // land in the set, the loop below fetches a alone, and remaining grows by 1 instead of 3.
  for (const auto& run : SharedContent(update, SameContent::kMd5))
    for (auto it = std::next(run.begin()); it != run.end(); ++it) stored.insert(it->first);
  const transfer::BaseList bases = transfer::MakeBaseList(addresses_);
  for (const auto& [key, entry] : update) {
    if (stored.count(key) > 0) continue;
    ++remaining;  // before the call: a result may come back inside it
    downloader.DownloadFile({key, util::JoinPath(folder, entry.md5), entry.md5, entry.size, bases,
                             transfer::LimitMode::kPreDownload, PreDownloadFileRoute()});
  }
  const transfer::TransferProgress progress = downloader.Progress();
  core.NotifyUi(core::WM_DOWNLOAD_PROGRESS, progress.totalBytes, progress.doneBytes);
  core.NotifyUi(core::WM_PREDLC_PAGE, core::kPreDlcPageDownload, core::kPreDlcPageDownloading);
  core.NotifyGame(core::WM_PREDLC_STATUS, 0, core::kPreDlcGameDownloading);
}

// A success lowers the count and nothing else. A failure leaves the count alone and moves the
// stage off kDownloading, so CheckCompletion is no longer reached and the map keeps its "tmp_"
// name.
void PreDownloadState::OnFileDone(const transfer::FileResult& result) {
  if (result.outcome == transfer::FileOutcome::kDiskFull) {
    // The engine has ended the other files; the player reads what the rest still needs.
    SetStage(Stage::kFailed);
    status = -1;
    const SpacePlan plan = PlanPreDownload(
        core::LauncherCore::Instance().Worker().versionMaps[core::VersionSlot::kUpdatePreDownload],
        VersionFolder());
    errorTitle = WriteFailedText(plan.fileSystems().front(), result.ReadOnly());
    errorText.clear();
  } else if (!result.Done()) {
    SetStage(Stage::kFailed);
    status = -1;
    errorTitle = util::SafeExcerpt(result.detail);
    errorText = util::SafeExcerpt(result.path);
  } else {
    --remaining;
  }
}

// Relies on remaining having been raised once for each queued file. The rename comes before the
// stage change, so the final map name is in place by the time Finish announces the end.
void PreDownloadState::CheckCompletion() {
  if (remaining > 0) return;
  const std::string folder = VersionFolder();
  const std::string tmp = util::JoinPath(folder, kTmpMap);
  if (util::IsFile(tmp)) util::MoveFileOver(tmp, util::JoinPath(folder, kDoneMap));
  // Sends Finish down its finished branch.
  hasWork = false;
  SetStage(Stage::kFinishing);
  status = 4;
  transfer::HttpDownloader::Instance().ReportSpeedStep("done");
}

// Ends the run in one of two ways: with hasWork set, the UI goes back to the page before the
// download; otherwise the version is recorded as fetched and both the UI and the game are told.
void PreDownloadState::Finish() {
  core::LauncherCore& core = core::LauncherCore::Instance();
  SetStage(Stage::kIdle);
  status = 0;
  if (hasWork) {
    core.NotifyUi(core::WM_PREDLC_PAGE, core::kPreDlcPageBefore, 0);
  } else {
    const std::string target = core.Publish().predownloadTarget.Get();
    auto& folders = core.Worker().predownloadFolders;
    // A version fetched or checked again must not be listed twice.
    if (std::find(folders.begin(), folders.end(), target) == folders.end())
      folders.push_back(target);
    core.NotifyUi(core::WM_PREDLC_PAGE, core::kPreDlcPageFinish, 0);
    core.NotifyGame(core::WM_PREDLC_STATUS, 0, core::kPreDlcGameFinished);
  }
  // Cleared on success and failure alike, so that a later run measures first and downloads only
  // when asked again.
  core.Asks().predownloadRequested = false;
  core.StopPreDownload(true);  // deletes this state
}

// With no title the state is stopped at once. With one, it stays idle until the message is
// answered, and the answer stops it. The callback captures the core and not this state, so it does
// not depend on the state still existing.
void PreDownloadState::HandleFailure() {
  core::LauncherCore& core = core::LauncherCore::Instance();
  SetStage(Stage::kIdle);
  core.NotifyUi(core::WM_PREDLC_PAGE, core::kPreDlcPageEmpty, 0);
  core.Asks().predownloadRequested = false;
  if (errorTitle.empty()) {
    core.StopPreDownload(true);  // deletes this state
    return;
  }
  util::Diagnose("pre-download", errorTitle + " " + errorText);
  std::string message = core.LanguageText("STRING_ERROR_UPDATE") + "\n" + errorTitle;
  // The detail goes in brackets after the title and is left out when empty, as after a failed
  // version comparison.
  if (!errorText.empty()) message += "(" + errorText + ")";
  core.ShowMessage(nullptr, "STRING_ERROR_NOTICE", message, "", "STRING_CONFIRM",
                   [&core](int) { core.StopPreDownload(false); });
}

void PreDownloadState::Exit(core::State*) {
  // Must be tested before SetStage overwrites the stage.
  if (stage_ == Stage::kDownloading) transfer::HttpDownloader::Instance().CancelAll();
  SetStage(Stage::kIdle);
  remaining = 0;
  status = 0;
}

}  // namespace pipeline
