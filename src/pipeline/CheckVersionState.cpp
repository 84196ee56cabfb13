#include "pipeline/CheckVersionState.h"

#include <sys/stat.h>

#include <algorithm>
#include <set>

#include "core/LauncherCore.h"
#include "core/Messages.h"
#include "core/VersionMap.h"
#include "pipeline/GameFolder.h"
#include "pipeline/States.h"
#include "platform/Folders.h"
#include "transfer/HttpDownloader.h"
#include "util/FileOps.h"
#include "util/Json.h"
#include "util/Md5.h"
#include "util/PathText.h"

namespace pipeline {

namespace {

std::string ApplyListPath() { return util::JoinPath(platform::UpdateFolder(), "apply_list.txt"); }

// The size of the regular file at `path`; -1 for nothing there, a link, a folder...
std::int64_t RegularFileSize(const std::string& path, struct stat* facts = nullptr) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return -1;
  if (facts) *facts = info;
  return info.st_size;
}

bool OlderThan(const struct stat& file, const struct stat& other) {
  if (file.st_mtim.tv_sec != other.st_mtim.tv_sec)
    return file.st_mtim.tv_sec < other.st_mtim.tv_sec;
  return file.st_mtim.tv_nsec < other.st_mtim.tv_nsec;
}

}  // namespace

void CheckVersionState::Enter(core::State*) {
  core::LauncherCore& core = core::LauncherCore::Instance();
  core.NotifyUi(core::WM_STATE_CHANGED, 0, 0);
  const bool game = mode == core::kGameMode;
  localSlot = game ? core::VersionSlot::kLocalGame : core::VersionSlot::kLocalLauncher;
  remoteSlot = game ? core::VersionSlot::kRemoteGame : core::VersionSlot::kRemoteLauncher;
  updateSlot = game ? core::VersionSlot::kUpdateGame : core::VersionSlot::kUpdateLauncher;
  tmpMapPath = game ? util::JoinPath(core.GamePath(), "tmp_version_map.txt")
                    : "./tmp_launcher_version_map.txt";
  mapPath =
      game ? util::JoinPath(core.GamePath(), "version_map.txt") : "./launcher_version_map.txt";
  removedFiles.clear();
  core::DiffVersionMaps(core.Worker().versionMaps[localSlot], core.Worker().versionMaps[remoteSlot],
                        core.Worker().versionMaps[updateSlot], removedFiles);
  placedPercent = -1;
  if (game) CheckPlacedFiles();
  ShowPlacedProgress();
  status = 1;
}

void CheckVersionState::CheckPlacedFiles() {
  core::LauncherCore& core = core::LauncherCore::Instance();
  const core::VersionMap& update = core.Worker().versionMaps[updateSlot];
  std::set<std::string> keys;
  // Files an apply that stopped short recorded as moved.
  core::ApplyList applied;
  if (core::ReadApplyList(ApplyListPath(), applied)) {
    if (applied.version != core.Publish().targetGameVersion.Get()) {
      util::DeleteFile(ApplyListPath());
    } else {
      keys.insert(applied.files.begin(), applied.files.end());
    }
  }
  const std::string game = core.GamePath();
  // A run cut off during its apply recorded nothing, and may have moved any file of the plan
  // in; one still waiting complete in the update folder was not moved. A file it moved was
  // fetched after the installed map was written; one older than that map is the installed
  // release's own and is not read (a run cut off while downloading costs no reading).
  struct stat installedMap {};
  const bool mapFound = RegularFileSize(mapPath, &installedMap) >= 0;
  if (core.Worker().gameUpdateUnfinished) {
    for (const auto& [key, entry] : update) {
      struct stat placed {};
      if (key == "launcher.exe" || !util::IsSafeRelativePath(key) ||
          RegularFileSize(util::JoinPath(platform::UpdateFolder(), key)) == entry.size ||
          RegularFileSize(util::JoinPath(game, key), &placed) != entry.size ||
          (mapFound && OlderThan(placed, installedMap)))
        continue;
      keys.insert(key);
    }
  }
  // Neither tells what this game folder holds: a file counts as in place only when the folder
  // holds it with the content the new map names. A file of another size is not the one named
  // and is never read to learn it; the others are read on the digest stage's threads, so the
  // worker thread goes on ticking while gigabytes are checked.
  transfer::HttpDownloader& downloader = transfer::HttpDownloader::Instance();
  for (const std::string& key : keys) {
    const auto entry = update.find(key);
    if (entry == update.end() || !util::IsSafeRelativePath(key)) continue;
    const std::string placed = util::JoinPath(game, key);
    if (RegularFileSize(placed) != entry->second.size) continue;
    placedChecks.push_back(
        {key, entry->second.size, downloader.DigestOfFile(placed, entry->second.size)});
  }
}

void CheckVersionState::ShowPlacedProgress() {
  // The bytes read of the files in place, out of all of theirs: a check of a file of gigabytes
  // moves as it reads. Nothing to read shows the comparison done.
  std::int64_t all = 0;
  std::int64_t readBytes = 0;
  for (const PlacedCheck& check : placedChecks) {
    all += check.size;
    readBytes += check.digest.Done() ? check.size : std::min(check.size, check.digest.Hashed());
  }
  const int percent = all > 0 ? static_cast<int>(readBytes * 100 / all) : 100;
  if (percent <= placedPercent) return;  // each step once, never backwards
  core::LauncherCore::Instance().NotifyUi(core::WM_CHECK_PROGRESS, 0, percent);
  placedPercent = percent;
}

bool CheckVersionState::TakePlacedFiles() {
  for (const PlacedCheck& check : placedChecks) {
    if (check.digest.Done()) continue;
    ShowPlacedProgress();
    return false;
  }
  if (!placedChecks.empty()) ShowPlacedProgress();
  core::LauncherCore& core = core::LauncherCore::Instance();
  core::VersionMap& update = core.Worker().versionMaps[updateSlot];
  const std::string game = core.GamePath();
  for (const PlacedCheck& check : placedChecks) {
    const auto entry = update.find(check.key);
    const util::Md5Result digest = check.digest.Result();
    // The size once more: a file that grew while it was read is not the one named.
    if (entry == update.end() || !digest.ok || digest.md5 != entry->second.md5 ||
        RegularFileSize(util::JoinPath(game, check.key)) != entry->second.size)
      continue;
    // The steps that follow a move may not have happened before the run was cut off.
    if (!FinishPlacedGameFile(game, check.key)) continue;
    update.erase(check.key);
  }
  placedChecks.clear();
  return true;
}

void CheckVersionState::Update() {
  if (status == 0 || !TakePlacedFiles()) return;
  core::LauncherCore& core = core::LauncherCore::Instance();
  core::VersionMap& update = core.Worker().versionMaps[updateSlot];
  if (mode != core::kGameMode) {
    const auto skin = std::find(removedFiles.begin(), removedFiles.end(), "resources.zip");
    if (skin != removedFiles.end()) {
      removedFiles.erase(skin);
      if (util::IsFile("./resources.zip")) {
        util::DeleteFile("./resources.zip");
        core.Asks().skinChange = -1;
      }
    }
  }
  if (!update.empty()) {
    core.ChangeState(std::make_unique<DownloadFilesState>(mode));
    return;
  }
  // The installed files already match the server: finish the update.
  if (util::IsFile(tmpMapPath)) {
    std::string error;
    if (!PromoteMapFile(tmpMapPath, mapPath, error)) {
      errorTitle = "Write Failed";
      errorText = error;
      core.ChangeState(FailureState(*this));
      return;
    }
    if (mode == core::kGameMode) {
      core.LoadLocalGameVersion();
      if (util::IsFile(ApplyListPath())) util::DeleteFile(ApplyListPath());
    } else {
      core.LoadLocalLauncherVersion();
    }
  }
  EnterReadyState(*this);
}

}  // namespace pipeline
