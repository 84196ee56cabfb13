// A fresh temporary folder, deleted with everything in it when the object goes.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

class TempFolder {
 public:
  TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder();

  const std::string& path() const { return path_; }
  // path() + "/" + relative
  std::string operator/(const std::string& relative) const { return path_ + "/" + relative; }

 private:
  std::string path_;
};

// Sets HOME, XDG_RUNTIME_DIR, XDG_CONFIG_HOME, XDG_DATA_HOME and XDG_CACHE_HOME to folders
// below `root` (created, runtime folder mode 0700) for this process and the children it starts.
void IsolateUserFolders(const std::string& root);

// Sets an environment variable (unsets it, for null) for the scope; the earlier value comes
// back at its end.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value);
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  ~ScopedEnv();

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// IsolateUserFolders for a scope: a scope that deletes `root` at its end puts the variables
// back first, so no later child process is sent to folders that are gone.
class ScopedUserFolders {
 public:
  explicit ScopedUserFolders(const std::string& root);

 private:
  std::vector<std::unique_ptr<ScopedEnv>> saved_;
};

// Makes `folder` the current folder for the scope and goes back afterwards.
class ScopedCurrentFolder {
 public:
  explicit ScopedCurrentFolder(const std::string& folder);
  ~ScopedCurrentFolder();

 private:
  std::string previous_;
};

std::string ReadText(const std::string& path);
void WriteText(const std::string& path, const std::string& text);

}  // namespace testing_support
