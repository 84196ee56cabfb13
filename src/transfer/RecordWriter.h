// Writes the resume records of partial files on a thread of its own, each only after the
// file's data is synced, so a record never names bytes a power loss could take, and the
// worker thread never waits for the disk.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace transfer {

class RecordWriter {
 public:
  // Makes the written data of an open file durable; fdatasync unless a test watches.
  using Sync = std::function<void(int fd)>;

  RecordWriter();
  ~RecordWriter();  // writes what is queued, then stops the thread
  RecordWriter(const RecordWriter&) = delete;
  RecordWriter& operator=(const RecordWriter&) = delete;

  // Syncs the data of `localPath` (every byte written to it so far, through any descriptor),
  // then writes `text` as its resume record. Nothing is written when the file is gone.
  void Save(const std::string& localPath, std::string text);
  // Drops the records of `localPath` still queued and waits for one being written, so the
  // caller may delete or replace the file's record: nothing of it lands afterwards.
  void Forget(const std::string& localPath);
  // Returns once everything queued is done.
  void Drain();
  // Tests only, while nothing is queued.
  void SetSync(Sync sync);

 private:
  struct Job {
    std::string localPath;
    std::string text;
  };
  void Run();
  void Do(const Job& job);

  Sync sync_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable drained_;
  std::deque<Job> jobs_;
  std::string busy_;  // the file whose record is being written; empty: none
  bool stop_ = false;
  std::thread thread_;  // last: starts after every member it uses
};

}  // namespace transfer
