#include "util/OwnNames.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <random>
#include <set>

#include "util/PathText.h"

namespace util {

namespace {

constexpr std::string_view kTemporaryEnd = ".tmp";
constexpr std::size_t kRandomDigits = 16;

// The folders this process swept. Any thread; `mutex` guards the rest.
struct SweptFolders {
  std::mutex mutex;
  std::set<std::pair<dev_t, ino_t>> identities;
  std::set<std::string> texts;  // the texts they were named by: no stat the next time
};

SweptFolders& Swept() {
  // Never destroyed: a thread may still write while the process ends.
  static SweptFolders* swept = new SweptFolders;
  return *swept;
}

std::string NewTemporaryName() {
  static thread_local std::mt19937_64 random{std::random_device{}()};
  char digits[kRandomDigits + 1];
  std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(random()));
  return std::string(kOwnNameMarker) + digits + std::string(kTemporaryEnd);
}

std::string FolderText(const std::string& folder) { return folder.empty() ? "." : folder; }

// Removes the leftovers in the open folder `folderFd` (taken over and closed).
void RemoveLeftovers(int folderFd) {
  DIR* dir = ::fdopendir(folderFd);
  if (!dir) {
    ::close(folderFd);
    return;
  }
  while (const dirent* entry = ::readdir(dir)) {
    if (!IsTemporaryName(entry->d_name)) continue;
    struct stat info {};
    if (::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISREG(info.st_mode) || S_ISLNK(info.st_mode)) ::unlinkat(::dirfd(dir), entry->d_name, 0);
  }
  ::closedir(dir);
}

}  // namespace

bool IsTemporaryName(std::string_view name) {
  if (name.size() != kOwnNameMarker.size() + kRandomDigits + kTemporaryEnd.size() ||
      name.substr(0, kOwnNameMarker.size()) != kOwnNameMarker ||
      name.substr(name.size() - kTemporaryEnd.size()) != kTemporaryEnd)
    return false;
  for (const char c : name.substr(kOwnNameMarker.size(), kRandomDigits))
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

std::string ResumeRecordName(std::string_view name) {
  return std::string(kOwnNameMarker) + std::string(name) + ".cfg";
}

bool TakesOwnName(std::string_view relativePath) {
  std::string_view::size_type start = 0;
  while (start <= relativePath.size()) {
    auto end = relativePath.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = relativePath.size();
    if (relativePath.substr(start, end - start).substr(0, kOwnNameMarker.size()) == kOwnNameMarker)
      return true;
    start = end + 1;
  }
  return false;
}

void SweepTemporariesOnce(const std::string& folder) {
  const std::string text = FolderText(folder);
  SweptFolders& swept = Swept();
  {
    std::lock_guard lock(swept.mutex);
    if (swept.texts.count(text) > 0) return;
  }
  const int folderFd = ::open(text.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd < 0) return;  // nothing there yet: it is swept when it is written into
  struct stat info {};
  if (::fstat(folderFd, &info) != 0) {
    ::close(folderFd);
    return;
  }
  // Held while sweeping: a temporary another thread makes here waits for the sweep to end.
  std::lock_guard lock(swept.mutex);
  swept.texts.insert(text);
  if (!swept.identities.insert({info.st_dev, info.st_ino}).second) {
    ::close(folderFd);
    return;
  }
  RemoveLeftovers(folderFd);
}

Temporary CreateTemporary(const std::string& folder, unsigned mode) {
  const std::string text = FolderText(folder);
  SweepTemporariesOnce(text);
  Temporary temporary;
  // 64 random bits: a name taken already is a writer of another process, or a file planted
  // there; a few fresh names settle it.
  for (int attempt = 0; attempt < 8; ++attempt) {
    temporary.path = JoinPath(text, NewTemporaryName());
    temporary.fd =
        ::open(temporary.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    if (temporary.fd >= 0 || errno != EEXIST) break;
  }
  if (temporary.fd < 0) temporary.path.clear();
  return temporary;
}

}  // namespace util
