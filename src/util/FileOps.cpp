#include "util/FileOps.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "util/OwnNames.h"
#include "util/PathText.h"

namespace util {

namespace {

// A link to a folder has isFolder false, so the recursive walks do not go through it and deletion
// unlinks the link itself.
struct DirEntry {
  std::string name;
  bool isFolder = false;
};

// Entries of one folder, '.' and '..' left out, sorted by name so every caller sees a stable
// order. False when the folder cannot be opened.
bool ReadFolder(const std::string& folder, std::vector<DirEntry>& entries) {
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return false;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    bool isFolder = false;
    if (entry->d_type == DT_DIR) {
      isFolder = true;
    } else if (entry->d_type == DT_UNKNOWN) {
      // Some file systems leave the type unset. An entry that lstat cannot examine counts as a
      // file.
      struct stat st {};
      isFolder = lstat(JoinPath(folder, name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }
    entries.push_back({name, isFolder});
  }
  closedir(dir);
  std::sort(entries.begin(), entries.end(),
            [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  return true;
}

// write may take fewer bytes than asked, so the loop moves on by what was taken: of 10 bytes with
// 4 written, the next call starts at byte 4 with 6 to go. On false, part of the data may already
// be in the file.
bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// The folder a file at `path` is made in: the temporary that replaces it goes there too.
std::string FolderOf(const std::string& path) {
  const std::string::size_type slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

bool ReadWholeFile(const std::string& path, std::string& bytes) {
  bytes.clear();
  // Without blocking: a FIFO planted at a record's name would otherwise hold the open forever.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st {};
  // Checked on the open descriptor, not the path, so the file examined is the one read.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  // Only a reservation: the loop reads to the end, so a file that grows meanwhile is still taken
  // whole.
  if (st.st_size > 0) bytes.reserve(static_cast<std::size_t>(st.st_size));
  char buffer[65536];
  bool ok = true;
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  // A failed read leaves no partial content behind.
  if (!ok) bytes.clear();
  return ok;
}

bool WriteWholeFile(const std::string& path, const std::string& bytes) {
  const int fd = ::open(path.c_str(),
                        O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
  if (fd < 0) return false;
  const bool ok = WriteAll(fd, bytes.data(), bytes.size());
  // close comes first in the expression so the descriptor is released even after a failed write;
  // an error it reports counts as a failure too.
  return ::close(fd) == 0 && ok;
}

bool WriteFileAtomically(const std::string& path, const std::string& bytes, unsigned mode,
                         Durability durability) {
  const Temporary temp = CreateTemporary(FolderOf(path), mode);
  if (temp.fd < 0) return false;
  bool ok = WriteAll(temp.fd, bytes.data(), bytes.size()) &&
            (durability == Durability::kRenameOnly || ::fsync(temp.fd) == 0);
  ok = ::close(temp.fd) == 0 && ok;
  if (ok) ::fchmodat(AT_FDCWD, temp.path.c_str(), mode, 0);
  ok = ok && ::rename(temp.path.c_str(), path.c_str()) == 0;
  if (!ok) ::unlink(temp.path.c_str());
  return ok;
}

bool CopyFileOver(const std::string& source, const std::string& target, unsigned extraMode) {
  const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (in < 0) return false;
  struct stat st {};
  if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(in);
    return false;
  }
  const unsigned mode = (st.st_mode & 0777) | extraMode;
  const Temporary temp = CreateTemporary(FolderOf(target), 0600);
  const int out = temp.fd;
  if (out < 0) {
    ::close(in);
    return false;
  }
  bool ok = true;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    if (!WriteAll(out, buffer, static_cast<std::size_t>(n))) {
      ok = false;
      break;
    }
  }
  ::close(in);
  ok = ok && ::fchmod(out, mode) == 0 && ::fsync(out) == 0;
  ok = ::close(out) == 0 && ok;
  ok = ok && ::rename(temp.path.c_str(), target.c_str()) == 0;
  if (!ok) ::unlink(temp.path.c_str());
  return ok;
}

bool MoveFileOver(const std::string& source, const std::string& target) {
  SweepTemporariesOnce(FolderOf(target));
  if (::rename(source.c_str(), target.c_str()) == 0) return true;
  if (!CopyFileOver(source, target)) return false;
  DeleteFile(source);
  return true;
}

bool MakeExecutable(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return false;
  // Shifting a read bit two places right gives the execute bit of the same class: 0644 becomes
  // 0755, and 0640 becomes 0750.
  const mode_t readable = info.st_mode & 0444;
  return ::chmod(path.c_str(), (info.st_mode & 07777) | (readable >> 2)) == 0;
}

bool CreateFolderTree(const std::string& path) {
  if (path.empty()) return false;
  // The trailing slash makes the last folder a prefix too: "/a/b" becomes "/a/b/" and yields "/a",
  // then "/a/b". Searching from index 1 skips the root's own slash.
  const std::string normal = NormalizeFolderPath(path, true);
  for (std::string::size_type pos = normal.find('/', 1); pos != std::string::npos;
       pos = normal.find('/', pos + 1)) {
    ::mkdir(normal.substr(0, pos).c_str(), 0755);
  }
  return true;
}

void DeleteFolderTree(const std::string& folder) {
  // With a trailing slash lstat would follow a link to its folder; without it the link is seen as
  // a link and refused below. A path of slashes alone becomes empty and is refused as well.
  const std::string normal = NormalizeFolderPath(folder, false);
  struct stat st {};
  if (normal.empty() || lstat(normal.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
  std::vector<DirEntry> entries;
  if (!ReadFolder(normal, entries)) return;
  for (const auto& entry : entries) {
    const std::string path = JoinPath(normal, entry.name);
    if (entry.isFolder) {
      DeleteFolderTree(path);
    } else {
      ::unlink(path.c_str());
    }
  }
  ::rmdir(normal.c_str());
}

bool IsFolder(const std::string& path) {
  // stat follows links, so a link to a folder passes here although ReadFolder would not report it
  // as one.
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsFile(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DeleteFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

DiskSpace GetDiskSpace(const std::string& path) {
  DiskSpace space;
  std::error_code error;
  std::filesystem::path probe = std::filesystem::absolute(path.empty() ? "." : path, error);
  if (error) return space;
  struct statvfs vfs {};
  // A folder that does not exist yet (a new install folder) counts by its nearest parent.
  for (;;) {
    if (::statvfs(probe.c_str(), &vfs) == 0) break;
    // The root is its own parent, which ends the climb.
    if (!probe.has_parent_path() || probe.parent_path() == probe) return space;
    probe = probe.parent_path();
  }
  space.ok = true;
  space.totalBytes = static_cast<std::uint64_t>(vfs.f_blocks) * vfs.f_frsize;
  // f_bavail leaves out the blocks reserved for privileged users. Widening before the
  // multiplication keeps large file systems from overflowing a narrower type.
  space.freeBytes = static_cast<std::uint64_t>(vfs.f_bavail) * vfs.f_frsize;
  space.blockSize = vfs.f_frsize;
  struct stat info {};
  if (::stat(probe.c_str(), &info) == 0) space.device = static_cast<std::uint64_t>(info.st_dev);
  return space;
}

std::int64_t ListFilesRecursive(const std::string& folder, std::vector<std::string>& result,
                                const std::vector<std::string>& excluded) {
  const std::string base = NormalizeFolderPath(folder.empty() ? "." : folder, true);
  std::vector<DirEntry> entries;
  if (!ReadFolder(base, entries)) return -1;
  std::vector<std::string> subfolders;
  for (const auto& entry : entries) {
    if (!entry.isFolder) {
      result.push_back(base + entry.name);
    } else if (std::find(excluded.begin(), excluded.end(), entry.name) == excluded.end()) {
      subfolders.push_back(base + entry.name);
    }
  }
  // The -1 of a sub-folder that cannot be listed is dropped; only a failure of the top folder
  // reaches the caller.
  for (const auto& sub : subfolders) ListFilesRecursive(sub, result, excluded);
  return static_cast<std::int64_t>(result.size());
}

int ListSubfolders(const std::string& folder, std::vector<std::string>& result) {
  result.clear();
  std::vector<DirEntry> entries;
  if (!ReadFolder(NormalizeFolderPath(folder, false), entries)) return -1;
  for (const auto& entry : entries) {
    if (entry.isFolder) result.push_back(entry.name);
  }
  return static_cast<int>(result.size());
}

}  // namespace util
