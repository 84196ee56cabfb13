/*
 * Takes the map's digest first, since without it nothing is started, then moves a waiting id file,
 * and only then hides the window and runs the game.
 */
#include "pipeline/GameStart.h"

#include <sys/stat.h>

#include "core/LauncherCore.h"
#include "core/Messages.h"
#include "platform/Folders.h"
#include "util/FileOps.h"
#include "util/Md5.h"
#include "util/PathText.h"

namespace pipeline {

bool StartInstalledGame() {
  core::LauncherCore& core = core::LauncherCore::Instance();
  const std::string game = core.GamePath();
  const util::Md5Result map = util::Md5OfFile(util::JoinPath(game, "version_map.txt"));
  // Leaving before the hide message keeps the launcher's window up while the player reads the box.
  if (!map.ok) {
    core.ShowMessage(nullptr, "STRING_ERROR_NOTICE", "STRING_ERROR_CHECK_GAME_FAILED", "",
                     "STRING_CONFIRM", nullptr);
    return false;
  }
  const std::string gid = util::JoinPath(platform::SaveFolder(), "gid.txt");
  // The original is deleted only after a successful copy, so a failed one leaves it for the next
  // start; the game starts either way.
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
  core.Game().Started();
  core.NotifyUi(core::WM_REFRESH_ACTION, 0, 0);
  core.MarkGameStarted();
  return true;
}

}  // namespace pipeline
