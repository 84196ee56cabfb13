#include "platform/SelfReplace.h"

#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/FileLock.h"
#include "platform/Folders.h"
#include "platform/Spawn.h"
#include "platform/UserFolders.h"
#include "util/FileOps.h"
#include "util/Json.h"
#include "util/PathText.h"

namespace platform {

namespace {

// How long replace mode waits, after its fixed pause, for the old launcher to let go of the
// instance lock before it replaces the executable anyway (the copy is a rename, safe even
// while the old file still runs).
constexpr auto kLauncherExitWait = std::chrono::seconds(5);
// How long a second replace-mode process waits for the first to finish its lists.
constexpr auto kReplaceLockWait = std::chrono::seconds(60);

bool ReadUpdateList(const char* name, std::vector<std::string>& list) {
  return util::ReadStringListFile(UpdateFolder() + "/" + name, list);
}

}  // namespace

void RunProgram(const std::string& executable, const std::vector<std::string>& arguments,
                const std::string& workingFolder) {
  if (executable.empty()) return;
  platform::SpawnProgram(executable, arguments, workingFolder);
}

bool StartReplaceHelper(const std::string& restartProgram, bool replaceLauncher) {
  if (!util::CopyFileOver("./launcher.exe", "./launcher_temp.exe", 0700)) return false;
  const std::string source = replaceLauncher ? UpdateFolder() + "/launcher.exe" : "";
  const std::string target = replaceLauncher ? "./launcher.exe" : "";
  RunProgram("./launcher_temp.exe", {"replace", source, target, restartProgram}, "");
  return true;
}

void RunReplaceMode(const std::string& source, const std::string& target,
                    const std::string& restartProgram, int waitMs) {
  std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
  // The old launcher holds the instance lock until its last moment.
  const std::string instanceLock = platform::RuntimePath(platform::kInstanceLockName);
  const auto waitUntil = std::chrono::steady_clock::now() + kLauncherExitWait;
  while (platform::FileLock::IsHeld(instanceLock) && std::chrono::steady_clock::now() < waitUntil)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));

  {
    // One replace-mode process at a time applies the lists; a second one finds them gone.
    const auto replaceLock = platform::FileLock::Acquire(
        platform::RuntimePath(platform::kReplaceLockName),
        std::chrono::duration_cast<std::chrono::milliseconds>(kReplaceLockWait));
    if (!source.empty() && !target.empty()) util::CopyFileOver(source, target, 0755);
    ApplyCefUpdate();
    ApplyFontUpdate();
  }
  if (!restartProgram.empty()) RunProgram(restartProgram, {}, "");
  DeleteSelfAndExit();
}

void DeleteSelfAndExit() {
  const std::string self = platform::ExecutablePath();
  const util::SplitPath split = util::SplitAtLastSeparator(self);
  if (split.ok && split.name == "launcher_temp.exe") ::unlink(self.c_str());
  ::_exit(0);
}

void ApplyCefUpdate() {
  const std::string listPath = UpdateFolder() + "/cef_update.txt";
  std::vector<std::string> list;
  if (!ReadUpdateList("cef_update.txt", list)) return;
  bool refused = false;
  for (const auto& entry : list) {
    if (!util::IsSafeRelativePath(entry)) {
      refused = true;
      continue;
    }
    const std::string source = util::JoinPath(UpdateFolder(), entry);
    const std::string target = util::JoinPath(".", entry);
    const util::SplitPath split = util::SplitAtLastSeparator(target);
    if (split.ok) util::CreateFolderTree(split.folder);
    if (util::CopyFileOver(source, target)) util::DeleteFile(source);
  }
  if (!refused) util::DeleteFile(listPath);
}

void ApplyFontUpdate() {
  const std::string listPath = UpdateFolder() + "/font_update.txt";
  std::vector<std::string> list;
  if (!ReadUpdateList("font_update.txt", list)) return;
  const std::string fontFolder = platform::FontFolder();
  util::CreateFolderTree(fontFolder);
  bool keepList = false;
  for (const auto& entry : list) {
    if (!util::IsSafeRelativePath(entry)) {
      keepList = true;
      continue;
    }
    const std::string source = util::JoinPath(UpdateFolder(), entry);
    // A font whose file already left the update folder was applied by an earlier run that
    // had to keep the list for another font.
    if (!util::IsFile(source)) continue;
    if (!util::CopyFileOver(source, util::JoinPath(fontFolder, entry))) {
      keepList = true;  // tried again by the next replace mode or start
      continue;
    }
    if (util::CopyFileOver(source, util::JoinPath(".", entry))) util::DeleteFile(source);
  }
  if (!keepList) util::DeleteFile(listPath);
}

}  // namespace platform
