// The digests of downloaded files, computed on threads of their own while the files arrive.
//
// The transfer thread copies the bytes it writes at a file's complete prefix into buffers of a
// fixed pool and hands them over; the stage's threads follow each file's complete prefix,
// hashing the handed buffers where they are the next bytes and reading the file back only for
// ranges no buffer holds (segments that arrived ahead of the prefix). The pool never grows:
// when it is empty the caller holds its transfers back (CanTake says so) until buffers free,
// or, where holding back would cost memory elsewhere, leaves the bytes to be read back.
//
// Threads: a DigestJob and its CanTake/Take/Flush/Advance belong to one thread (the transfer
// thread); Done, Hashed, Result and FreeBuffers may be called from it at any time. The
// stage's own threads only hash and read.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "util/Md5.h"

namespace transfer {

struct DigestPoolSize {
  std::size_t buffers = 32;             // the whole pool; its memory is buffers x bufferSize
  std::size_t bufferSize = 256 * 1024;  // bytes of one buffer
  std::size_t threads = 0;              // 0: one less than the cores, at least one
  std::size_t readSize = 1 << 20;       // bytes one thread reads back at a time
};

class DigestStage;
struct DigestState;

// One file's digest, owned by whoever waits for it. Dropping it (or Cancel) ends the job: its
// buffers go back to the pool and nothing it computed is reported anywhere.
class DigestJob {
 public:
  DigestJob() = default;
  DigestJob(DigestStage* stage, std::shared_ptr<DigestState> state);
  DigestJob(DigestJob&& other) noexcept;
  DigestJob& operator=(DigestJob&& other) noexcept;
  ~DigestJob();

  explicit operator bool() const { return state_ != nullptr; }
  // Whether Take can copy `size` bytes at `offset` now. False: no buffer is free for them;
  // every partly filled buffer of every job goes to the stage threads then, and the caller
  // holds its transfer back until HasRoom (the stage calls its wake-up then).
  bool CanTake(std::int64_t offset, std::size_t size);
  // Bytes just written at `offset`, the end of the file's complete prefix: copied for the
  // digest, or, when no buffer is free for them (CanTake said no or was not asked), left for
  // the stage to read back from the file.
  void Take(std::int64_t offset, const char* data, std::size_t size);
  // The first `end` bytes of the file are written.
  void Advance(std::int64_t end);
  // Hands the partly filled buffer over, so the stage can go on past it.
  void Flush();
  void Cancel();
  bool Done() const;
  // The bytes from the file's start in the digest so far: how far its check has come.
  std::int64_t Hashed() const;
  // The digest of the whole file; valid once Done. `ok` false when the file could not be read.
  util::Md5Result Result() const;

 private:
  DigestStage* stage_ = nullptr;
  std::shared_ptr<DigestState> state_;
};

class DigestStage {
 public:
  // `wake` is called on a stage thread when buffers free up after a TryTake found none.
  explicit DigestStage(DigestPoolSize size = {}, std::function<void()> wake = {});
  ~DigestStage();  // cancels the jobs left and stops the threads
  DigestStage(const DigestStage&) = delete;
  DigestStage& operator=(const DigestStage&) = delete;

  // A digest of the file at `path` that will hold `size` bytes, none of them written yet.
  DigestJob Open(const std::string& path, std::int64_t size);
  std::size_t FreeBuffers() const;
  // Half the pool or more is free: transfers held back for buffers may go on.
  bool HasRoom() const;
  // Bytes written that the threads have not hashed yet, over every job.
  std::int64_t Backlog() const;
  // Waits until the backlog is below `level`, or `timeout` passed: the transfer thread
  // lets the digest catch up instead of running ahead of it without bound.
  void WaitForBacklog(std::int64_t level, std::chrono::milliseconds timeout);
  std::size_t PoolBuffers() const { return size_.buffers; }

 private:
  friend class DigestJob;
  // These take mutex_.
  std::size_t BuffersNeeded(const DigestState& job, std::int64_t offset, std::size_t size) const;
  bool CanTake(const std::shared_ptr<DigestState>& job, std::int64_t offset, std::size_t size);
  void Take(const std::shared_ptr<DigestState>& job, std::int64_t offset, const char* data,
            std::size_t size);
  void Advance(const std::shared_ptr<DigestState>& job, std::int64_t end);
  void Flush(const std::shared_ptr<DigestState>& job);
  void Cancel(DigestState& job);
  // These run with mutex_ held.
  void HandFill(const std::shared_ptr<DigestState>& job);
  void Schedule(const std::shared_ptr<DigestState>& job);
  void ReleaseBuffer(char* buffer);
  void RaiseReady(DigestState& job, std::int64_t end);
  void Hashed(DigestState& job, std::int64_t end);
  void StartThreads();
  void Run();
  // Hashes what `job` has ready; returns with mutex_ held.
  void Work(DigestState& job, std::unique_lock<std::mutex>& lock, std::vector<char>& readBuffer);

  const DigestPoolSize size_;
  const std::function<void()> wake_;
  mutable std::mutex mutex_;
  std::condition_variable work_;
  std::vector<std::unique_ptr<char[]>> memory_;  // the pool, allocated once
  std::vector<char*> free_;
  std::deque<std::shared_ptr<DigestState>> queue_;     // jobs with work and no thread on them
  std::vector<std::shared_ptr<DigestState>> filling_;  // jobs holding a partly filled buffer
  std::condition_variable caughtUp_;
  std::int64_t backlog_ = 0;    // the sum of every job's ready minus hashed bytes
  bool waiting_ = false;        // WaitForBacklog waits for the backlog to fall below...
  std::int64_t waitLevel_ = 0;  // ...this
  bool wanted_ = false;  // a CanTake found no buffer: wake the transfer thread when one frees
  bool stop_ = false;
  std::vector<std::thread> threads_;  // started by the first Open
};

}  // namespace transfer
