// ApplyUpdateState: puts the downloaded files into place. The "tmp_" map becomes the real map
// only after every file is in place, so an interrupted apply is found again by the next run.
#include "pipeline/ApplyUpdateState.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <set>

#include "core/LauncherCore.h"
#include "core/Messages.h"
#include "core/VersionMap.h"
#include "pipeline/GameFolder.h"
#include "pipeline/GameMapAhead.h"
#include "pipeline/States.h"
#include "platform/Folders.h"
#include "transfer/HttpDownloader.h"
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

// The regular files and folders below the open folder `folderFd` (taken over and closed), as
// paths that start with `relative`. Nothing is followed: false when the tree holds anything
// else (a link, a FIFO...) or cannot be read.
bool WalkRealTree(int folderFd, const std::string& relative, std::set<std::string>& files,
                  std::set<std::string>& folders) {
  DIR* folder = ::fdopendir(folderFd);
  if (!folder) {
    ::close(folderFd);
    return false;
  }
  bool ok = true;
  while (const dirent* entry = ::readdir(folder)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    const std::string path = relative + "/" + name;
    unsigned char type = entry->d_type;
    if (type == DT_UNKNOWN) {
      struct stat info {};
      if (::fstatat(::dirfd(folder), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0)
        type = S_ISREG(info.st_mode) ? DT_REG : S_ISDIR(info.st_mode) ? DT_DIR : DT_UNKNOWN;
    }
    if (type == DT_REG) {
      files.insert(path);
    } else if (type == DT_DIR) {
      folders.insert(path);
      const int below =
          ::openat(::dirfd(folder), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      ok = below >= 0 && WalkRealTree(below, path, files, folders);
    } else {
      ok = false;
    }
    if (!ok) break;
  }
  ::closedir(folder);
  return ok;
}

// A first-level folder of the release that the game folder has nothing of yet, and whose copy
// in the update folder holds exactly the release's files below it (each of its size) and
// nothing else (no other file, no link, no folder no file needs), moves in with one rename
// instead of one per file: a new install of many files takes a fraction of the time. The
// names of the folders moved; the others go file by file.
std::set<std::string> MoveNewFolders(const core::VersionMap& update, const std::string& updates,
                                     const std::string& game) {
  std::set<std::string> moved;
  for (auto it = update.begin(); it != update.end();) {
    const auto slash = it->first.find('/');
    if (slash == std::string::npos || slash == 0) {
      ++it;
      continue;
    }
    const std::string name = it->first.substr(0, slash);
    const std::string prefix = name + "/";
    // Keys are sorted: those below the folder follow one another.
    std::set<std::string> keys;
    std::set<std::string> needed;  // the folders the keys need, the first one aside
    bool downloaded = true;
    for (; it != update.end() && it->first.compare(0, prefix.size(), prefix) == 0; ++it) {
      keys.insert(it->first);
      for (auto at = it->first.find('/', prefix.size()); at != std::string::npos;
           at = it->first.find('/', at + 1))
        needed.insert(it->first.substr(0, at));
      downloaded = downloaded && LooksDownloaded(util::JoinPath(updates, it->first), it->second);
    }
    struct stat info {};
    const std::string destination = util::JoinPath(game, name);
    if (!downloaded || ::lstat(destination.c_str(), &info) == 0 || errno != ENOENT) continue;
    const std::string source = util::JoinPath(updates, name);
    const int folderFd = ::open(source.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    std::set<std::string> files;
    std::set<std::string> folders;
    if (folderFd < 0 || !WalkRealTree(folderFd, name, files, folders) || files != keys ||
        !std::includes(needed.begin(), needed.end(), folders.begin(), folders.end()))
      continue;
    if (::rename(source.c_str(), destination.c_str()) == 0) moved.insert(name);
  }
  return moved;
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
  const std::string target = core.Publish().targetGameVersion.Get();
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
  const core::VersionMap& update = core.Worker().versionMaps[core::VersionSlot::kUpdateGame];
  const std::set<std::string> moved = MoveNewFolders(update, updates, game);
  const std::atomic<bool>& running = transfer::HttpDownloader::Instance().RunningFlag();
  for (const auto& [key, entry] : update) {
    if (key == "launcher.exe") continue;
    if (!running) {
      // A shut-down while many files move ends the apply between two files, as a crash would,
      // but with the list of those moved: the next run finishes it without reading them all.
      core::WriteApplyList(listPath, applied);
      return;
    }
    const std::string destination = util::JoinPath(game, key);
    const auto slash = key.find('/');
    if (slash == std::string::npos || moved.count(key.substr(0, slash)) == 0) {
      const std::string source = util::JoinPath(updates, key);
      if (!LooksDownloaded(source, entry)) {
        util::DeleteFile(source);  // fetched anew by the next run
        failures += " " + key;
        continue;
      }
      std::string blocked;
      // A rename, else a copy.
      if (!PlaceFile(source, destination, game, &oldRelease, &blocked, &checked)) {
        failures += " " + key;
        // The key names the file's own path; what else blocks it is named.
        if (!blocked.empty() && blocked != destination)
          failures += " (in the way: " + blocked + ")";
        continue;
      }
    }
    applied.files.push_back(key);
    if (!FinishPlacedGameFile(game, key)) failures += " " + key;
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
  core.SetLocalGameVersion(target);  // the version of the map just promoted
  status = 1;
}

void ApplyUpdateState::ApplyLauncher() {
  core::LauncherCore& core = core::LauncherCore::Instance();
  const std::string& updates = platform::UpdateFolder();
  const std::string cefList = util::JoinPath(updates, "cef_update.txt");
  const std::string fontList = util::JoinPath(updates, "font_update.txt");
  std::string failures;
  core.Publish().launcherReplaced = false;
  core.Publish().browserUpdatePending = false;
  core.Publish().fontUpdatePending = false;
  if (util::IsFile(cefList)) util::DeleteFile(cefList);
  if (util::IsFile(fontList)) util::DeleteFile(fontList);
  std::vector<std::string> browserFiles;
  std::vector<std::string> fontFiles;
  // The executable, the browser's files and the fonts are in use while the launcher runs:
  // they wait in the update folder for the replace mode.
  for (const auto& [key, entry] : core.Worker().versionMaps[core::VersionSlot::kUpdateLauncher]) {
    if (key == "launcher.exe") {
      // The launcher that restarts asks for itself what this one asked ahead.
      GameMapAhead::Instance().Drop();
      core.Publish().launcherReplaced = true;
      core.Worker().announceLauncherUpdate = true;
    } else if (key.compare(0, 3, "cef") == 0) {
      browserFiles.push_back(key);
      core.Publish().browserUpdatePending = true;
    } else if (EndsWith(key, ".ttf")) {
      fontFiles.push_back(key);
      core.Publish().fontUpdatePending = true;
    } else {
      const std::string source = util::JoinPath(updates, key);
      const std::string destination = util::JoinPath(".", key);
      CreateParentFolder(destination);
      if (util::CopyFileOver(source, destination)) {
        util::DeleteFile(source);
        MarkProgram(key, destination);
        if (key == "resources.zip") core.Asks().skinChange = 1;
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
