#include "platform/UserFolders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/FileLock.h"
#include "util/FileOps.h"

namespace platform {

namespace {

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? value : "";
}

std::string Home() {
  std::string home = Env("HOME");
  return home.empty() ? "/tmp" : home;
}

// A folder of this user's own: a real folder, not a link, owned by this user, closed to
// everyone else. Otherwise false, with `why`.
bool IsOwnFolder(const std::string& path, std::string& why) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    why = path + ": " + std::strerror(errno);
    return false;
  }
  if (S_ISLNK(st.st_mode)) {
    why = path + " is a link";
  } else if (!S_ISDIR(st.st_mode)) {
    why = path + " is not a folder";
  } else if (st.st_uid != ::getuid()) {
    why = path + " belongs to another account (uid " + std::to_string(st.st_uid) + ")";
  } else if ((st.st_mode & 0077) != 0) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    why = path + " is open to others (mode " + mode + ")";
  } else {
    return true;
  }
  return false;
}

std::vector<std::string> RuntimeFolderCandidates() {
  std::vector<std::string> candidates;
  const std::string runtime = Env("XDG_RUNTIME_DIR");
  if (!runtime.empty()) candidates.push_back(runtime);
  std::string temp = Env("TMPDIR");
  if (temp.empty()) temp = "/tmp";
  candidates.push_back(temp + "/vnt-launcher-" + std::to_string(::getuid()));
  candidates.push_back(CacheHome() + "/vnt-launcher");
  return candidates;
}

}  // namespace

RuntimeFolderChoice ChooseRuntimeFolder() {
  const std::vector<std::string> candidates = RuntimeFolderCandidates();
  std::string why;
  // The session's runtime folder, where it is the user's own, is the place: every program of
  // the session meets there (and a test that gives each launcher a folder of its own keeps
  // them apart).
  if (const std::string runtime = Env("XDG_RUNTIME_DIR");
      !runtime.empty() && IsOwnFolder(runtime, why))
    return {runtime, ""};
  // Among the fallbacks a running launcher is followed where it is, so two launchers never
  // lock in two places. Folders that are not there are not made for this look.
  for (const std::string& folder : candidates)
    if (IsOwnFolder(folder, why) && FileLock::IsHeld(folder + "/" + kInstanceLockName))
      return {folder, ""};
  RuntimeFolderChoice choice;
  for (const std::string& folder : candidates) {
    if (folder == candidates.back()) util::CreateFolderTree(CacheHome());
    ::mkdir(folder.c_str(), 0700);  // a folder already there keeps its owner and mode
    if (IsOwnFolder(folder, why)) {
      choice.folder = folder;
      return choice;
    }
    choice.passedOver += (choice.passedOver.empty() ? "" : "; ") + why;
  }
  return choice;
}

std::string RuntimeFolder() { return ChooseRuntimeFolder().folder; }

std::string CacheHome() {
  const std::string value = Env("XDG_CACHE_HOME");
  return value.empty() ? Home() + "/.cache" : value;
}

std::string ConfigHome() {
  const std::string value = Env("XDG_CONFIG_HOME");
  return value.empty() ? Home() + "/.config" : value;
}

std::string DataHome() {
  const std::string value = Env("XDG_DATA_HOME");
  return value.empty() ? Home() + "/.local/share" : value;
}

std::string FontFolder() { return DataHome() + "/fonts"; }

std::string ExecutablePath() {
  char buffer[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return {};
  // readlink writes no terminating null, so the length comes from its result.
  return std::string(buffer, static_cast<std::size_t>(n));
}

}  // namespace platform
