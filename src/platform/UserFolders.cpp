/*
 * Builds per-user paths from environment variables, with fallbacks, and finds the running
 * executable through /proc. An empty variable counts as unset. The runtime folder is also created
 * and checked before it is returned.
 */
#include "platform/UserFolders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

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

// A folder only this user may enter.
bool IsPrivateFolder(const std::string& path) {
  struct stat st {};
  // lstat does not follow a symbolic link, so a link in the folder's place fails. Mode 0700
  // passes; 0750 leaves 0050 and fails.
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
         (st.st_mode & 0077) == 0;
}

}  // namespace

std::string RuntimeFolder() {
  std::string folder = Env("XDG_RUNTIME_DIR");
  if (!folder.empty()) {
    ::mkdir(folder.c_str(), 0700);
    struct stat st {};
    if (::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid())
      return folder;
    // A set but unusable XDG_RUNTIME_DIR does not fall back to the temp folder.
    return {};
  }
  std::string temp = Env("TMPDIR");
  if (temp.empty()) temp = "/tmp";
  folder = temp + "/vnt-launcher-" + std::to_string(::getuid());
  ::mkdir(folder.c_str(), 0700);
  return IsPrivateFolder(folder) ? folder : std::string();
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
