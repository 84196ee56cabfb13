// HashJob: the digests of a list of files, computed by helper threads of its own while the
// worker thread goes on with its ticks (and the transfers with their pumps). The worker starts
// it once and looks at it from later Updates; nothing of it is waited for there.
//
// Threads: the owner (the worker thread) makes, polls and drops it; the helpers only hash.
// Results are written by the helpers before `done_` counts them, so once Done says so the owner
// reads them without a lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "util/Md5.h"

namespace pipeline {

class HashJob {
 public:
  // Starts one helper per core (no more than there are files).
  explicit HashJob(std::vector<std::string> paths);
  // Stops the helpers within a block of the file each one reads, and waits for them.
  ~HashJob();
  HashJob(const HashJob&) = delete;
  HashJob& operator=(const HashJob&) = delete;

  // The share of the work done, 0 to 1: bytes hashed so far (within a large file too) and files
  // finished, each file weighing its bytes and the cost of opening it.
  float Share() const;
  // Every file is finished, hashed or given up on.
  bool Done() const { return done_.load() >= paths_.size(); }
  // Every file was read to its end (or found unreadable), none cut short by Stop. Valid once
  // Done: a stopped job concludes nothing.
  bool Complete() const { return Done() && keepGoing_.load(); }
  // The helpers stop at their next block; the files not started are not read.
  void Stop() { keepGoing_ = false; }

  const std::vector<std::string>& Paths() const { return paths_; }
  // One digest per path, in their order; read only once Complete.
  const std::vector<util::Md5Result>& Results() const { return results_; }

 private:
  void Work();

  const std::vector<std::string> paths_;
  std::vector<util::Md5Result> results_;
  double allWork_ = 0;  // bytes of the files when the job began, plus each file's weight
  std::atomic<bool> keepGoing_{true};
  std::atomic<std::size_t> next_{0};
  std::atomic<std::size_t> done_{0};
  std::atomic<std::int64_t> hashed_{0};
  std::vector<std::thread> helpers_;  // declared last: they start once the rest is set
};

}  // namespace pipeline
