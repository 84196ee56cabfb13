// An exclusive advisory lock on a file (flock). Stands in for named semaphores and mutexes:
// the instance lock "_VNT_LAUNCHER_.lock" and the game's "_Talo_Instance_.lock" live in the
// runtime folder. The lock is released when the object goes or the process ends, even by a
// crash; its descriptor is never inherited by started programs.
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace platform {

class FileLock {
 public:
  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock();

  // Takes the lock without waiting; nullopt when another holder has it or the file cannot be
  // opened.
  static std::optional<FileLock> TryAcquire(const std::string& path);

  // Waits up to `timeout` for the lock.
  static std::optional<FileLock> Acquire(const std::string& path,
                                         std::chrono::milliseconds timeout);

  // Whether someone holds the lock now: tries to take it and releases it at once.
  static bool IsHeld(const std::string& path);

 private:
  explicit FileLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// Names of the two locks in the runtime folder.
inline constexpr const char* kInstanceLockName = "_VNT_LAUNCHER_.lock";
inline constexpr const char* kGameLockName = "_Talo_Instance_.lock";
// Held by a replace-mode process while it applies the deferred lists, so two never overlap.
inline constexpr const char* kReplaceLockName = "_VNT_REPLACE_.lock";

// RuntimeFolder()/name; empty when there is no usable runtime folder.
std::string RuntimePath(const char* name);

}  // namespace platform
