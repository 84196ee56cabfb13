/*
 * Computes the MD5 of a file on a background thread while the file is still being written. Advance
 * raises ready_ under mutex_ and wakes Run, which hashes from its own position up to ready_ and
 * then waits again. When all size_ bytes are hashed, a read fails or the destructor sets stop_,
 * Run stores result_ and done_ under the same mutex, so a caller that saw Done return true gets
 * the final Result.
 */
#include "transfer/FileDigest.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace transfer {

FileDigest::FileDigest(std::string path, std::int64_t size)
    : path_(std::move(path)), size_(size), thread_([this] { Run(); }) {}

FileDigest::~FileDigest() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void FileDigest::Advance(std::int64_t end) {
  {
    std::lock_guard lock(mutex_);
    if (end <= ready_) return;
    ready_ = end;
  }
  wake_.notify_all();
}

bool FileDigest::Done() {
  std::lock_guard lock(mutex_);
  return done_;
}

util::Md5Result FileDigest::Result() {
  std::lock_guard lock(mutex_);
  return result_;
}

void FileDigest::Run() {
  util::Md5Hasher hasher;
  std::vector<char> buffer(1 << 20);
  std::int64_t hashed = 0;
  int fd = -1;
  bool ok = true;
  // With a size_ of 0 the loop is skipped: the file is never opened and the result is the digest
  // of no bytes, with ok true.
  while (hashed < size_) {
    std::int64_t ready = 0;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return stop_ || ready_ > hashed; });
      if (stop_) break;
      ready = ready_;
    }
    // Opened only once bytes are reported, so the file need not exist when the object is made.
    if (fd < 0) fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      ok = false;
      break;
    }
    while (hashed < ready && !stop_) {
      const auto want = static_cast<std::size_t>(
          std::min<std::int64_t>(ready - hashed, static_cast<std::int64_t>(buffer.size())));
      const ssize_t got = ::pread(fd, buffer.data(), want, hashed);
      if (got < 0 && errno == EINTR) continue;
      // A read of 0 bytes means the file is shorter than Advance claimed, which counts as a
      // failure like a read error.
      if (got <= 0) {
        ok = false;
        break;
      }
      hasher.Add(buffer.data(), static_cast<std::size_t>(got));
      hashed += got;
    }
    if (!ok) break;
  }
  if (fd >= 0) ::close(fd);
  std::lock_guard lock(mutex_);
  result_.ok = ok && hashed == size_;
  result_.md5 = result_.ok ? hasher.Finish() : std::string();
  result_.count = hashed;
  done_ = true;
}

}  // namespace transfer
