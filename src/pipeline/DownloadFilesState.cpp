// DownloadFilesState: queues every changed file for download into the update folder, taking
// what a pre-download of the same version already fetched.
#include "app/LauncherCore.h"
#include "app/Messages.h"
#include "pipeline/States.h"
#include "pipeline/VersionMap.h"
#include "transfer/ResumeFile.h"
#include "util/FileOps.h"
#include "util/Folders.h"
#include "util/PathText.h"

namespace pipeline {

bool TakePredownloaded(const std::string& predownloadFolder, const std::string& updateFolder,
                       const std::string& key, const std::string& md5) {
  const std::string source = util::JoinPath(predownloadFolder, md5);
  const std::string sourceRecord = source + ".cfg";
  const std::string target = util::JoinPath(updateFolder, key);
  const std::string targetRecord = target + ".cfg";
  if (!util::IsFile(source)) return false;
  if (!util::IsFile(target)) {
    const util::SplitPath split = util::SplitAtLastSeparator(target);
    if (split.ok) util::CreateFolderTree(split.folder);
    if (!util::MoveFileOver(source, target)) return false;
    if (util::IsFile(sourceRecord)) {
      util::MoveFileOver(sourceRecord, targetRecord);
      return false;  // the transfer resumes the partial file
    }
    return true;
  }
  if (transfer::ResumeFileMatches(target, md5)) {
    if (util::IsFile(sourceRecord)) return false;  // keep the partial target
    util::DeleteFile(target);
    if (!util::MoveFileOver(source, target)) return false;
    util::DeleteFile(targetRecord);
    return true;
  }
  if (!util::IsFile(targetRecord)) return false;
  util::DeleteFile(target);
  if (!util::MoveFileOver(source, target)) return false;
  util::DeleteFile(targetRecord);
  if (util::IsFile(sourceRecord)) {
    util::MoveFileOver(sourceRecord, targetRecord);
    return false;
  }
  return true;
}

void DownloadFilesState::Enter(State*) {
  app::LauncherCore& core = app::LauncherCore::Instance();
  transfer::HttpDownloader& downloader = transfer::HttpDownloader::Instance();
  core.NotifyUi(app::WM_STATE_CHANGED, 0, 0);
  const VersionMap& update =
      core.versionMaps[mode == kGameMode ? "_update_game_version_" : "_update_launcher_version_"];
  status = 0;
  downloader.activeBaseUrls = downloader.downloadBaseUrls;
  downloader.CancelAll(0);
  // The target version names a folder only when it is a plain name.
  const std::string target = core.targetGameVersion.Get();
  const std::string predownload = util::JoinPath(util::PredownloadFolder(), target);
  bool usePredownload = false;
  if (mode == kGameMode && util::IsSafeRelativePath(target) &&
      target.find_first_of("/\\") == std::string::npos) {
    usePredownload = util::IsFolder(predownload);
    if (util::IsFile(util::JoinPath(predownload, "tmp_predownload_version_map.txt"))) {
      core.ShowMessage(nullptr, "STRING_ERROR_NOTICE", "STRING_ERROR_DLC_CLOSE", "",
                       "STRING_CONFIRM", [&core](int) {
                         core.NotifyUi(app::WM_PREDLC_PAGE, 0, 0);
                       });
    }
  }
  downloader.ResetSpeedStats();
  queued = finished = 0;
  std::int64_t total = 0;
  for (const auto& [key, entry] : update) {
    if (usePredownload &&
        TakePredownloaded(predownload, util::UpdateFolder(), key, entry.md5))
      continue;
    ++queued;
    total += entry.size;
    downloader.DownloadFile(key, util::JoinPath(util::UpdateFolder(), key), entry.md5,
                            entry.size, FileRoute(), DownloadProgressRoute(), kDownloadFiles);
  }
  downloader.totalBytes = total;
  core.NotifyUi(app::WM_DOWNLOAD_PROGRESS, total, downloader.doneBytes);
}

void DownloadFilesState::OnFileDone(int code, const std::string& path,
                                    const std::string& message) {
  if (code < 0) {
    status = -1;
    errorTitle = message;
    errorText = path;
  } else {
    ++finished;
  }
}

void DownloadFilesState::Update() {
  app::LauncherCore& core = app::LauncherCore::Instance();
  if (status < 0) {
    core.ChangeState(FailureState(*this));
    return;
  }
  if (finished < queued) return;
  transfer::HttpDownloader& downloader = transfer::HttpDownloader::Instance();
  downloader.ReportSpeedStep("done");
  downloader.ReportSpeedDetail(core.downloadRecord.firstInstall ? "17" : "22");
  core.ChangeState(std::make_unique<ApplyUpdateState>(mode));
}

}  // namespace pipeline
