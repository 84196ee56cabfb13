// DownloadFilesState: queues every changed file for download into the update folder, taking
// what a pre-download of the same version already fetched.
#include "pipeline/DownloadFilesState.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "core/LauncherCore.h"
#include "core/Messages.h"
#include "core/VersionMap.h"
#include "pipeline/GameFolder.h"
#include "pipeline/SharedContent.h"
#include "pipeline/SpacePlan.h"
#include "pipeline/States.h"
#include "platform/Folders.h"
#include "transfer/ResumeFile.h"
#include "util/Diagnostics.h"
#include "util/FileOps.h"
#include "util/PathText.h"

namespace pipeline {

namespace {

// The names directly in `folder`, whatever their kind; none when it cannot be read.
std::set<std::string> TopLevelNames(const std::string& folder) {
  std::set<std::string> names;
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error))
    names.insert(it->path().filename().string());
  return names;
}

}  // namespace

void TakePredownloaded(const std::string& predownloadFolder, const std::string& updateFolder,
                       const std::string& key, const std::string& md5) {
  const std::string source = util::JoinPath(predownloadFolder, md5);
  const std::string sourceRecord = transfer::ResumePath(source);
  const std::string target = util::JoinPath(updateFolder, key);
  const std::string targetRecord = transfer::ResumePath(target);
  if (!util::IsFile(source)) return;
  // Either may have been left by a launcher that kept its records at "<file>.cfg".
  transfer::TakeOverOldRecord(source, md5);
  if (util::IsFile(target)) transfer::TakeOverOldRecord(target, md5);
  if (!util::IsFile(target)) {
    const util::SplitPath split = util::SplitAtLastSeparator(target);
    if (split.ok) util::CreateFolderTree(split.folder);
    if (!util::MoveFileOver(source, target)) return;
    if (util::IsFile(sourceRecord)) util::MoveFileOver(sourceRecord, targetRecord);
    return;
  }
  if (transfer::ResumeFileMatches(target, md5)) {
    if (util::IsFile(sourceRecord)) return;  // keep the partial target
    util::DeleteFile(target);
    if (!util::MoveFileOver(source, target)) return;
    util::DeleteFile(targetRecord);
    return;
  }
  if (!util::IsFile(targetRecord)) return;
  util::DeleteFile(target);
  if (!util::MoveFileOver(source, target)) return;
  util::DeleteFile(targetRecord);
  if (util::IsFile(sourceRecord)) util::MoveFileOver(sourceRecord, targetRecord);
}

void DownloadFilesState::Enter(core::State*) {
  core::LauncherCore& core = core::LauncherCore::Instance();
  transfer::HttpDownloader& downloader = transfer::HttpDownloader::Instance();
  core.NotifyUi(core::WM_STATE_CHANGED, 0, 0);
  const core::VersionMap& update = core.Worker().versionMaps[UpdateSlot()];
  status = 0;
  downloader.CancelAll();
  // The target version names a folder only when it is a plain name.
  const std::string target = core.Publish().targetGameVersion.Get();
  const std::string predownload = util::JoinPath(platform::PredownloadFolder(), target);
  bool usePredownload = false;
  if (mode == core::kGameMode && util::IsSafeRelativePath(target) &&
      target.find_first_of("/\\") == std::string::npos) {
    usePredownload = util::IsFolder(predownload);
    if (util::IsFile(util::JoinPath(predownload, "tmp_predownload_version_map.txt"))) {
      core.ShowMessage(
          nullptr, "STRING_ERROR_NOTICE", "STRING_ERROR_DLC_CLOSE", "", "STRING_CONFIRM",
          [&core](int) { core.NotifyUi(core::WM_PREDLC_PAGE, core::kPreDlcPageEmpty, 0); });
    }
  }
  downloader.ResetSpeedStats();
  queued = finished = 0;
  const std::unordered_set<std::string> copied = PlanCopies(update);
  CheckedFolders checked;
  const std::set<std::string> present = TopLevelNames(platform::UpdateFolder());
  for (const auto& [key, entry] : update) {
    // The update folder may hold a folder where this release has a file, or the reverse; where
    // nothing of the key's first folder (or the file itself) is there, nothing is in the way.
    if (present.count(key.substr(0, key.find('/'))) > 0)
      ClearWayFor(util::JoinPath(platform::UpdateFolder(), key), platform::UpdateFolder(), nullptr,
                  nullptr, &checked);
    if (copied.count(key) > 0) continue;  // made from the key it shares content with
    // What the pre-download fetched moves in; the downloader counts a complete file once its
    // digest matches, without a transfer, and resumes a partial one.
    if (usePredownload) TakePredownloaded(predownload, platform::UpdateFolder(), key, entry.md5);
  }
  // Nothing is fetched that the disks cannot take: the plan counts what lies in the update
  // folder already, the files just taken from the pre-download among them.
  const SpacePlan plan = PlanUpdate(update, mode, platform::UpdateFolder(), Destination());
  if (mode == core::kGameMode)
    core.Publish().plannedUpdateBytes = static_cast<std::int64_t>(plan.Required());
  if (const FileSystemNeed* shortfall = plan.Shortfall()) {
    status = -1;
    errorTitle = DiskSpaceText(*shortfall);
    errorText.clear();
    return;
  }
  bases = transfer::MakeBaseList(DownloadAddresses());
  for (const auto& [key, entry] : update) {
    if (copied.count(key) > 0) continue;
    ++queued;
    downloader.DownloadFile(FileRequestFor(key, entry));
  }
  const transfer::TransferProgress progress = downloader.Progress();
  core.NotifyUi(core::WM_DOWNLOAD_PROGRESS, progress.totalBytes, progress.doneBytes);
}

transfer::FileRequest DownloadFilesState::FileRequestFor(const std::string& key,
                                                         const core::FileEntry& entry) const {
  return {key,
          util::JoinPath(platform::UpdateFolder(), key),
          entry.md5,
          entry.size,
          bases,
          transfer::LimitMode::kGameFiles,
          FileRoute(core::kDownloadFiles)};
}

std::unordered_set<std::string> DownloadFilesState::PlanCopies(const core::VersionMap& update) {
  copies.clear();
  arrived.clear();
  std::unordered_set<std::string> copied;
  for (const auto& run : SharedContent(update, SameContent::kMd5AndSize)) {
    if (run.front().second.size <= 0) continue;  // nothing to fetch
    // The key fetched is one whose file the update folder holds already (a download to go
    // on with, or one complete), else the first.
    auto fetched = std::find_if(run.begin(), run.end(), [](const auto& entry) {
      struct stat info {};
      const std::string path = util::JoinPath(platform::UpdateFolder(), entry.first);
      return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
    });
    if (fetched == run.end()) fetched = run.begin();
    std::vector<std::string>& others = copies[fetched->first];
    for (auto it = run.begin(); it != run.end(); ++it) {
      if (it == fetched) continue;
      others.push_back(it->first);
      copied.insert(it->first);
    }
  }
  return copied;
}

void DownloadFilesState::MakeCopies() {
  core::LauncherCore& core = core::LauncherCore::Instance();
  transfer::HttpDownloader& downloader = transfer::HttpDownloader::Instance();
  const core::VersionMap& update = core.Worker().versionMaps[UpdateSlot()];
  const std::vector<std::string> ready = std::move(arrived);
  arrived.clear();
  for (const std::string& key : ready) {
    const auto it = copies.find(key);
    if (it == copies.end()) continue;
    const std::vector<std::string> others = std::move(it->second);
    copies.erase(it);
    const std::string source = util::JoinPath(platform::UpdateFolder(), key);
    for (const std::string& other : others) {
      const std::string target = util::JoinPath(platform::UpdateFolder(), other);
      const util::SplitPath split = util::SplitAtLastSeparator(target);
      if (split.ok) util::CreateFolderTree(split.folder);
      // A copy of its own, not a link: once in the game folder, a write to one key's file must
      // not change another's. Through a temporary name, so a crash leaves no half copy.
      if (util::CopyFileOver(source, target)) {
        util::DeleteFile(transfer::ResumePath(target));  // an older partial download is over
        continue;
      }
      // No copy (the disk full, for one): fetched as a file of its own.
      ++queued;
      downloader.DownloadFile(FileRequestFor(other, update.at(other)));
    }
  }
}

std::string DownloadFilesState::Destination() const {
  return mode == core::kGameMode ? core::LauncherCore::Instance().GamePath() : std::string(".");
}

void DownloadFilesState::OnFileDone(const transfer::FileResult& result) {
  if (result.outcome == transfer::FileOutcome::kDiskFull) {
    // Said plainly once the tick takes it (the plan is worked out anew there, not inside the
    // transfer engine's step); the engine has ended the other files.
    status = -1;
    diskFailure = result.ReadOnly() ? DiskFailure::kReadOnly : DiskFailure::kFull;
  } else if (!result.Done()) {
    status = -1;
    errorTitle = util::SafeExcerpt(result.detail);
    errorText = util::SafeExcerpt(result.path);
  } else {
    ++finished;
    // Its copies are made on the next tick, outside the transfer engine's step.
    if (copies.count(result.path) > 0) arrived.push_back(result.path);
  }
}

void DownloadFilesState::Update() {
  core::LauncherCore& core = core::LauncherCore::Instance();
  if (status < 0) {
    if (diskFailure != DiskFailure::kNone) {
      const SpacePlan plan = PlanUpdate(core.Worker().versionMaps[UpdateSlot()], mode,
                                        platform::UpdateFolder(), Destination());
      // The update folder's file system is the one written to.
      const FileSystemNeed& written = plan.fileSystems().back();
      errorTitle = WriteFailedText(written, diskFailure == DiskFailure::kReadOnly);
      errorText.clear();
    }
    core.ChangeState(FailureState(*this));
    return;
  }
  if (!arrived.empty()) MakeCopies();
  if (finished < queued) return;
  transfer::HttpDownloader& downloader = transfer::HttpDownloader::Instance();
  downloader.ReportSpeedStep("done");
  downloader.ReportSpeedDetail(core.Facts().workerFirstInstall ? "17" : "22");
  core.ChangeState(std::make_unique<ApplyUpdateState>(mode));
}

}  // namespace pipeline
