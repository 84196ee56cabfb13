/*
 * Supplies the launcher's folder paths, all relative to the current folder except the default game
 * folder, which is built from BaseFolder. That one is fixed at its first use, so SetLauncherFolder
 * has to run before it to have an effect.
 */
#include "platform/Folders.h"

#include "platform/UserFolders.h"
#include "util/PathText.h"

namespace platform {

const std::string& SaveFolder() {
  static const std::string folder = "./save";
  return folder;
}

const std::string& UpdateFolder() {
  static const std::string folder = "./update";
  return folder;
}

const std::string& ExceptionFolder() {
  static const std::string folder = "./exception";
  return folder;
}

const std::string& PredownloadFolder() {
  static const std::string folder = UpdateFolder() + "/predownload";
  return folder;
}

const std::string& DefaultGameFolder() {
  static const std::string folder = BaseFolder() + "Vantora Game";
  return folder;
}

namespace {
std::string& LauncherFolderOverride() {
  static std::string folder;
  return folder;
}
}  // namespace

void SetLauncherFolder(const std::string& folder) {
  LauncherFolderOverride() = util::NormalizeFolderPath(folder, true);
}

// The override wins when set. Otherwise an executable at /opt/app/launcher gives "/opt/app/", and
// the slash lets callers append a name directly.
std::string BaseFolder() {
  if (!LauncherFolderOverride().empty()) return LauncherFolderOverride();
  const util::SplitPath split = util::SplitAtLastSeparator(platform::ExecutablePath());
  return split.ok ? split.folder + "/" : "./";
}

}  // namespace platform
