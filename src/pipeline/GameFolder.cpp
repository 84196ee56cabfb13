#include "pipeline/GameFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "core/LauncherCore.h"
#include "core/VersionMap.h"
#include "util/FileOps.h"
#include "util/OwnNames.h"
#include "util/PathText.h"

namespace pipeline {

std::string FolderInSentence(const std::string& folder) {
  if (core::LauncherCore::Instance().Facts().workerLanguageCode.Get() != "ar") return folder;
  return "\u2066" + folder + "\u2069";
}

std::string FillMarkers(std::string text, const std::vector<std::string>& values) {
  std::string::size_type from = 0;
  for (const std::string& value : values) {
    const auto wide = text.find("%ls", from);
    const auto narrow = text.find("%s", from);
    const auto at = std::min(wide, narrow);
    if (at == std::string::npos) {
      text += " " + value;
      from = text.size();
      continue;
    }
    text.replace(at, at == wide ? 3 : 2, value);
    from = at + value.size();
  }
  return text;
}

std::string FolderNotWritableText(const std::string& folder) {
  return FillMarkers(
      core::LauncherCore::Instance().LanguageText("STRING_ERROR_FOLDER_NOT_WRITABLE"),
      {FolderInSentence(folder)});
}

namespace {

// Creates and deletes a file of a fresh name: the only proof that files can be made here
// (the permission bits tell nothing for root, a read-only mount or a full quota). The probe is
// a temporary of the launcher's own shape, gone again before the answer; should the process
// be killed in between, the next one removes it with the other leftovers of the folder.
bool CanCreateFileIn(const std::string& folder) {
  const util::Temporary probe = util::CreateTemporary(folder, 0600);
  if (probe.fd < 0) return false;
  ::close(probe.fd);
  ::unlink(probe.path.c_str());
  return true;
}

bool IsRealFolder(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Removes the empty folders below `folder`, depth first, and `folder` itself when it ends
// empty. Links are never followed: what they name is not the launcher's.
void RemoveEmptyFolders(const std::string& folder) {
  if (DIR* dir = ::opendir(folder.c_str())) {
    std::vector<std::string> children;
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") children.push_back(util::JoinPath(folder, name));
    }
    ::closedir(dir);
    for (const auto& child : children)
      if (IsRealFolder(child)) RemoveEmptyFolders(child);
  }
  ::rmdir(folder.c_str());
}

// Clears the folder at `path` (below `base`) for a file of the same name: only what
// `oldRelease` listed below it goes, then the folders left empty. A folder the old release
// did not have is the player's and stays whole. False with the first path that remains in
// `remaining`.
bool RemoveReleaseFolder(const std::string& path, const std::string& base,
                         const core::VersionMap& oldRelease, std::string& remaining) {
  const std::string prefix = path.substr(base.size()) + "/";
  bool listed = false;
  for (const auto& [key, entry] : oldRelease) {
    if (key.compare(0, prefix.size(), prefix) != 0) continue;
    listed = true;
    const std::string file = base + key;
    struct stat info {};
    if (::lstat(file.c_str(), &info) == 0 && !S_ISDIR(info.st_mode)) ::unlink(file.c_str());
  }
  if (listed) RemoveEmptyFolders(path);
  if (!IsRealFolder(path)) return true;
  std::vector<std::string> left;
  util::ListFilesRecursive(path, left, {});
  remaining = left.empty() ? path : left.front();
  return false;
}

}  // namespace

bool PrepareGameFolder(const std::string& folder, std::string& error) {
  if (!folder.empty() && !util::IsFolder(folder)) util::CreateFolderTree(folder);
  if (folder.empty() || !util::IsFolder(folder) || !CanCreateFileIn(folder)) {
    error = FolderNotWritableText(folder);
    return false;
  }
  return true;
}

bool WriteMapFile(const std::string& path, const std::string& text, std::string& error) {
  if (util::WriteFileAtomically(path, text)) return true;
  error = "cannot write " + path + ": " + std::strerror(errno);
  return false;
}

bool PromoteMapFile(const std::string& tmpPath, const std::string& mapPath, std::string& error) {
  if (!util::CopyFileOver(tmpPath, mapPath)) {
    error = "cannot write " + mapPath + ": " + std::strerror(errno);
    return false;
  }
  util::DeleteFile(tmpPath);
  return true;
}

bool ClearWayFor(const std::string& path, const std::string& root,
                 const core::VersionMap* oldRelease, std::string* blocked,
                 CheckedFolders* checked) {
  const std::string base = util::NormalizeFolderPath(root, true);
  if (path.compare(0, base.size(), base) != 0) return false;
  auto blockedBy = [&](const std::string& what) {
    if (blocked) *blocked = what;
    return false;
  };
  // What the old release put there may go; anything else in the game folder is the player's.
  auto owned = [&](const std::string& relative) {
    return !oldRelease || oldRelease->count(relative) > 0;
  };
  // Each folder on the way below the root: a file there was a file in the old release.
  for (auto at = path.find('/', base.size()); at != std::string::npos;
       at = path.find('/', at + 1)) {
    const std::string folder = path.substr(0, at);
    if (checked && checked->count(folder) > 0) continue;
    struct stat info {};
    if (::lstat(folder.c_str(), &info) == 0 && !S_ISDIR(info.st_mode) &&
        owned(folder.substr(base.size())))
      ::unlink(folder.c_str());
    if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) return blockedBy(folder);
    // A link there (the player's, or planted) would take the file wherever it points.
    if (!IsRealFolder(folder)) return blockedBy(folder);
    if (checked) checked->insert(folder);
  }
  // A link planted at the name would have the file written wherever it points; a folder
  // there was a folder in the old release.
  struct stat info {};
  const bool found = ::lstat(path.c_str(), &info) == 0;
  if (found && S_ISLNK(info.st_mode)) ::unlink(path.c_str());
  if (!found || !S_ISDIR(info.st_mode)) return true;
  if (!oldRelease) {
    util::DeleteFolderTree(path);
    return !IsRealFolder(path) || blockedBy(path);
  }
  std::string remaining;
  return RemoveReleaseFolder(path, base, *oldRelease, remaining) || blockedBy(remaining);
}

void MarkProgram(const std::string& key, const std::string& target) {
  const std::string program = ".exe";
  if (key.size() >= program.size() &&
      key.compare(key.size() - program.size(), program.size(), program) == 0)
    util::MakeExecutable(target);
}

bool FinishPlacedGameFile(const std::string& game, const std::string& key) {
  const std::string target = util::JoinPath(game, key);
  MarkProgram(key, target);
  return key != "TALO_Data/Resources/unity_default_resources" ||
         util::CopyFileOver(target,
                            util::JoinPath(game, "TALO_Data/Resources/unity default resources"));
}

bool PlaceFile(const std::string& source, const std::string& destination, const std::string& root,
               const core::VersionMap* oldRelease, std::string* blocked, CheckedFolders* checked) {
  return ClearWayFor(destination, root, oldRelease, blocked, checked) &&
         util::MoveFileOver(source, destination);
}

}  // namespace pipeline
