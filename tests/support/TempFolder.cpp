/*
 * Gives tests private folders and process state, and undoes the changes by scope. A guard that
 * points the process into a temporary folder should end before that folder does. The environment
 * and the current folder belong to the whole process, so nested guards must end in reverse order,
 * or an outer value is lost.
 */
#include "support/TempFolder.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <stdexcept>

#include "util/FileOps.h"

namespace testing_support {

TempFolder::TempFolder() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/launcher-test-XXXXXX";
  // mkdtemp replaces the X's in the buffer it is given, so the real name can be read from pattern
  // only after the call.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempFolder::~TempFolder() {
  // Read-only folders left by a test would keep their files.
  util::DeleteFolderTree(path_);
}

void IsolateUserFolders(const std::string& root) {
  const std::string runtime = root + "/runtime";
  util::CreateFolderTree(runtime);
  ::chmod(runtime.c_str(), 0700);
  util::CreateFolderTree(root + "/home");
  util::CreateFolderTree(root + "/config");
  util::CreateFolderTree(root + "/data");
  util::CreateFolderTree(root + "/cache");
  setenv("HOME", (root + "/home").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
  setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
  setenv("XDG_CACHE_HOME", (root + "/cache").c_str(), 1);
}

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
  // Copied before the change, since setenv and unsetenv may invalidate the text getenv points to.
  if (const char* old = std::getenv(name)) old_ = old;
  if (value)
    setenv(name, value, 1);
  else
    unsetenv(name);
}

ScopedEnv::~ScopedEnv() {
  if (old_)
    setenv(name_.c_str(), old_->c_str(), 1);
  else
    unsetenv(name_.c_str());
}

ScopedUserFolders::ScopedUserFolders(const std::string& root) {
  // Sets each variable to the value it already has, only so that each ScopedEnv remembers that
  // value, or that there was none, before the folders move.
  for (const char* name :
       {"HOME", "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
    saved_.push_back(std::make_unique<ScopedEnv>(name, std::getenv(name)));
  IsolateUserFolders(root);
}

ScopedCurrentFolder::ScopedCurrentFolder(const std::string& folder) {
  char buffer[PATH_MAX];
  // If getcwd fails, previous_ stays empty and the destructor leaves the current folder alone.
  if (::getcwd(buffer, sizeof buffer)) previous_ = buffer;
  if (::chdir(folder.c_str()) != 0) throw std::runtime_error("chdir failed: " + folder);
}

ScopedCurrentFolder::~ScopedCurrentFolder() {
  if (!previous_.empty()) [[maybe_unused]]
    int ignored = ::chdir(previous_.c_str());
}

std::string ReadText(const std::string& path) {
  std::string text;
  util::ReadWholeFile(path, text);
  return text;
}

void WriteText(const std::string& path, const std::string& text) {
  util::WriteWholeFile(path, text);
}

}  // namespace testing_support
