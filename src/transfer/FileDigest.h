// The digest of a file that arrives in several segments, computed on a thread of its own as
// the file's complete prefix grows, so only its last bytes remain to be read once the final
// segment is in.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "util/Md5.h"

namespace transfer {

class FileDigest {
 public:
  FileDigest(std::string path, std::int64_t size);
  ~FileDigest();  // stops the thread
  FileDigest(const FileDigest&) = delete;
  FileDigest& operator=(const FileDigest&) = delete;

  // The first `end` bytes of the file are written. Worker thread.
  void Advance(std::int64_t end);
  // Every byte was read (or reading failed). Any thread.
  bool Done();
  // The digest; valid once Done. `ok` false when the file could not be read.
  util::Md5Result Result();

 private:
  void Run();

  const std::string path_;
  const std::int64_t size_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::int64_t ready_ = 0;  // bytes known to be written
  std::atomic<bool> stop_{false};
  bool done_ = false;
  util::Md5Result result_;
  std::thread thread_;  // last: starts after every member it uses
};

}  // namespace transfer
