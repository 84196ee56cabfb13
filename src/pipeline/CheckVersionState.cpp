#include "pipeline/CheckVersionState.h"

#include <sys/stat.h>

#include <algorithm>

#include "core/LauncherCore.h"
#include "core/Messages.h"
#include "core/VersionMap.h"
#include "pipeline/GameFolder.h"
#include "pipeline/States.h"
#include "platform/Folders.h"
#include "util/FileOps.h"
#include "util/Json.h"
#include "util/Md5.h"
#include "util/PathText.h"

namespace pipeline {

namespace {

std::string ApplyListPath() { return util::JoinPath(platform::UpdateFolder(), "apply_list.txt"); }

}  // namespace

void CheckVersionState::Enter(core::State*) {
  core::LauncherCore& core = core::LauncherCore::Instance();
  core.NotifyUi(core::WM_STATE_CHANGED, 0, 0);
  const bool game = mode == core::kGameMode;
  localSlot = game ? "_local_game_version_" : "_local_launcher_version_";
  remoteSlot = game ? "_remote_game_version_" : "_remote_launcher_version_";
  updateSlot = game ? "_update_game_version_" : "_update_launcher_version_";
  tmpMapPath = game ? util::JoinPath(core.GamePath(), "tmp_version_map.txt")
                    : "./tmp_launcher_version_map.txt";
  mapPath =
      game ? util::JoinPath(core.GamePath(), "version_map.txt") : "./launcher_version_map.txt";
  removedFiles.clear();
  core::DiffVersionMaps(core.versionMaps[localSlot], core.versionMaps[remoteSlot],
                        core.versionMaps[updateSlot], removedFiles);
  core.NotifyUi(core::WM_CHECK_PROGRESS, 0, 100);
  status = 1;
}

void CheckVersionState::Update() {
  if (status == 0) return;
  core::LauncherCore& core = core::LauncherCore::Instance();
  core::VersionMap& update = core.versionMaps[updateSlot];
  if (mode == core::kGameMode) {
    // Files an apply that stopped short already moved into the game folder.
    core::ApplyList applied;
    if (core::ReadApplyList(ApplyListPath(), applied)) {
      if (applied.version != core.targetGameVersion.Get()) {
        util::DeleteFile(ApplyListPath());
      } else {
        // The list is the update folder's, not the game folder's: a file counts as moved only
        // when this game folder holds it with the content the new map names.
        const std::string game = core.GamePath();
        for (const std::string& key : applied.files) {
          const auto entry = update.find(key);
          if (entry == update.end() || !util::IsSafeRelativePath(key)) continue;
          // A file of another size is not the one named, and is never read in full to learn it.
          const std::string placedPath = util::JoinPath(game, key);
          struct stat info {};
          if (::lstat(placedPath.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
              info.st_size != entry->second.size)
            continue;
          const util::Md5Result placed = util::Md5OfFile(placedPath);
          if (placed.ok && placed.md5 == entry->second.md5) update.erase(key);
        }
      }
    }
  } else {
    const auto skin = std::find(removedFiles.begin(), removedFiles.end(), "resources.zip");
    if (skin != removedFiles.end()) {
      removedFiles.erase(skin);
      if (util::IsFile("./resources.zip")) {
        util::DeleteFile("./resources.zip");
        core.skinChange = -1;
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
