/*
 * Wraps flock in a move-only object that owns the descriptor; closing it releases the lock.
 * TryAcquire makes one attempt, Acquire repeats it until a deadline, and IsHeld probes without
 * creating the file.
 */
#include "platform/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "platform/UserFolders.h"

namespace platform {

FileLock::FileLock(FileLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

FileLock::~FileLock() {
  if (fd_ >= 0) ::close(fd_);
}

std::optional<FileLock> FileLock::TryAcquire(const std::string& path) {
  if (path.empty()) return std::nullopt;
  // O_NOFOLLOW refuses a symbolic link at the path, and O_CLOEXEC keeps a program started by exec
  // from holding the lock open.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return std::nullopt;
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    ::close(fd);
    return std::nullopt;
  }
  return FileLock(fd);
}

std::optional<FileLock> FileLock::Acquire(const std::string& path,
                                          std::chrono::milliseconds timeout) {
  // The steady clock ignores changes to the system time. Since the deadline is checked after an
  // attempt, a timeout of 0 still tries once.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (auto lock = TryAcquire(path)) return lock;
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

bool FileLock::IsHeld(const std::string& path) {
  if (path.empty()) return false;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;  // nobody ever created it
  bool held = false;
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) break;
    if (errno == EINTR) continue;
    // Only EWOULDBLOCK means another holder; other errors report the lock as free.
    held = errno == EWOULDBLOCK;
    break;
  }
  ::close(fd);
  return held;
}

std::string RuntimePath(const char* name) {
  const std::string folder = RuntimeFolder();
  return folder.empty() ? std::string() : folder + "/" + name;
}

}  // namespace platform
