// ApplyUpdateState: puts the downloaded files into place. The "tmp_" map becomes the real map
// only after every file is in place, so an interrupted apply is found again by the next run.
#include "pipeline/ApplyUpdateState.h"

#include <sys/stat.h>

#include "core/LauncherCore.h"
#include "core/Messages.h"
#include "core/VersionMap.h"
#include "pipeline/GameFolder.h"
#include "pipeline/States.h"
#include "platform/Folders.h"
#include "util/Diagnostics.h"
#include "util/FileOps.h"
#include "util/Json.h"
#include "util/Md5.h"
#include "util/PathText.h"

namespace pipeline {

namespace {

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

void CreateParentFolder(const std::string& path) {
  const util::SplitPath split = util::SplitAtLastSeparator(path);
  if (split.ok) util::CreateFolderTree(split.folder);
}

// What the transfer engine left in the update folder has the size the map names, and an
// empty file is only taken for an entry whose MD5 is that of empty content (the engine
// counts a size-0 entry done without reading it).
bool LooksDownloaded(const std::string& source, const core::FileEntry& entry) {
  struct stat info {};
  if (::lstat(source.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size != entry.size)
    return false;
  return entry.size != 0 || entry.md5 == util::Md5OfBytes("");
}

// Programs a map delivers must be startable once in place.
void MarkProgram(const std::string& key, const std::string& target) {
  if (EndsWith(key, ".exe")) util::MakeExecutable(target);
}

}  // namespace

bool WaitsForReplaceMode(const std::string& key) {
  return key == "launcher.exe" || key.compare(0, 3, "cef") == 0 || EndsWith(key, ".ttf");
}

void ApplyUpdateState::Enter(core::State*) {
  core::LauncherCore::Instance().NotifyUi(core::WM_STATE_CHANGED, 0, 0);
  status = 0;
  if (mode == core::kGameMode) {
    ApplyGame();
  } else {
    ApplyLauncher();
  }
}

void ApplyUpdateState::ApplyGame() {
  core::LauncherCore& core = core::LauncherCore::Instance();
  const std::string& updates = platform::UpdateFolder();
  const std::string game = core.GamePath();
  const std::string listPath = util::JoinPath(updates, "apply_list.txt");
  const std::string target = core.targetGameVersion.Get();
  std::string failures;
  // The release the folder holds now: a path that changes kind is replaced only where it
  // was this release's.
  core::VersionMap oldRelease;
  std::string oldText;
  std::string ignored;
  if (util::ReadWholeFile(util::JoinPath(game, "version_map.txt"), oldText))
    core::ParseVersionMap(oldText, oldRelease, ignored);
  core::ApplyList applied;
  if (core::ReadApplyList(listPath, applied) && applied.version != target) applied.files.clear();
  applied.version = target;
  CheckedFolders checked;
  for (const auto& [key, entry] : core.versionMaps["_update_game_version_"]) {
    if (key == "launcher.exe") continue;
    const std::string source = util::JoinPath(updates, key);
    const std::string destination = util::JoinPath(game, key);
    if (!LooksDownloaded(source, entry)) {
      util::DeleteFile(source);  // fetched anew by the next run
      failures += " " + key;
      continue;
    }
    std::string blocked;
    if (!PlaceFile(source, destination, game, &oldRelease, &blocked,
                   &checked)) {  // a rename, else a copy
      failures += " " + key;
      // The key names the file's own path; what else blocks it is named.
      if (!blocked.empty() && blocked != destination) failures += " (in the way: " + blocked + ")";
      continue;
    }
    MarkProgram(key, destination);
    applied.files.push_back(key);
    if (key == "TALO_Data/Resources/unity_default_resources" &&
        !util::CopyFileOver(destination,
                            util::JoinPath(game, "TALO_Data/Resources/unity default resources")))
      failures += " " + key;
  }
  if (!failures.empty()) {
    core::WriteApplyList(listPath, applied);
    errorTitle = "Apply Failed";
    errorText = util::SafeExcerpt(failures);  // the map's keys, for the player and telemetry
    status = -1;
    return;
  }
  std::string error;
  if (!PromoteMapFile(util::JoinPath(game, "tmp_version_map.txt"),
                      util::JoinPath(game, "version_map.txt"), error)) {
    // Every file is in place, but without its map the game is not installed: an error, and
    // the list lets the next run finish without moving the files again.
    core::WriteApplyList(listPath, applied);
    errorTitle = "Apply Failed";
    errorText = error;
    status = -1;
    return;
  }
  if (util::IsFile(listPath)) util::DeleteFile(listPath);
  core.LoadLocalGameVersion();
  status = 1;
}

void ApplyUpdateState::ApplyLauncher() {
  core::LauncherCore& core = core::LauncherCore::Instance();
  const std::string& updates = platform::UpdateFolder();
  const std::string cefList = util::JoinPath(updates, "cef_update.txt");
  const std::string fontList = util::JoinPath(updates, "font_update.txt");
  std::string failures;
  core.launcherReplaced = false;
  core.browserUpdatePending = false;
  core.fontUpdatePending = false;
  if (util::IsFile(cefList)) util::DeleteFile(cefList);
  if (util::IsFile(fontList)) util::DeleteFile(fontList);
  std::vector<std::string> browserFiles;
  std::vector<std::string> fontFiles;
  // The executable, the browser's files and the fonts are in use while the launcher runs:
  // they wait in the update folder for the replace mode.
  for (const auto& [key, entry] : core.versionMaps["_update_launcher_version_"]) {
    if (key == "launcher.exe") {
      core.launcherReplaced = true;
      core.announceLauncherUpdate = true;
    } else if (key.compare(0, 3, "cef") == 0) {
      browserFiles.push_back(key);
      core.browserUpdatePending = true;
    } else if (EndsWith(key, ".ttf")) {
      fontFiles.push_back(key);
      core.fontUpdatePending = true;
    } else {
      const std::string source = util::JoinPath(updates, key);
      const std::string destination = util::JoinPath(".", key);
      CreateParentFolder(destination);
      if (util::CopyFileOver(source, destination)) {
        util::DeleteFile(source);
        MarkProgram(key, destination);
        if (key == "resources.zip") core.skinChange = 1;
      } else {
        failures += " " + key;
      }
    }
  }
  if (!failures.empty()) {
    errorTitle = "Apply Failed";
    errorText = util::SafeExcerpt(failures);  // the map's keys, for the player and telemetry
    status = -1;
    return;
  }
  if (util::CopyFileOver("./tmp_launcher_version_map.txt", "./launcher_version_map.txt")) {
    util::DeleteFile("./tmp_launcher_version_map.txt");
    core.LoadLocalLauncherVersion();
  }
  if (!browserFiles.empty()) util::WriteStringListFile(cefList, browserFiles);
  if (!fontFiles.empty()) util::WriteStringListFile(fontList, fontFiles);
  status = 1;
}

void ApplyUpdateState::Update() {
  core::LauncherCore& core = core::LauncherCore::Instance();
  if (status < 0) {
    core.ChangeState(FailureState(*this));
  } else if (status > 0) {
    EnterReadyState(*this);
  }
}

}  // namespace pipeline
