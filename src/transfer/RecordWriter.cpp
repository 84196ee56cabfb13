/*
 * Callers queue jobs under one mutex and a single worker thread takes them in order, doing the
 * disk work with the mutex released. Save wakes the worker through wake_, and the worker signals
 * drained_ after each job for Forget and Drain to check again. busy_ stands for the job that has
 * left the queue but is not finished, which an empty queue alone would not show.
 */
#include "transfer/RecordWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include "transfer/ResumeFile.h"
#include "util/FileOps.h"

namespace transfer {

RecordWriter::RecordWriter() : thread_([this] { Run(); }) {}

RecordWriter::~RecordWriter() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void RecordWriter::Save(const std::string& localPath, std::string text) {
  {
    std::lock_guard lock(mutex_);
    // A newer record of a file still waiting replaces it where it waits: one sync writes both.
    for (Job& job : jobs_) {
      if (job.localPath != localPath) continue;
      job.text = std::move(text);
      return;
    }
    jobs_.push_back({localPath, std::move(text)});
  }
  wake_.notify_all();
}

void RecordWriter::Forget(const std::string& localPath) {
  std::unique_lock lock(mutex_);
  // Erasing comes before the wait, under the same lock, so the worker cannot take one of these
  // jobs in between.
  std::erase_if(jobs_, [&](const Job& job) { return job.localPath == localPath; });
  drained_.wait(lock, [&] { return busy_ != localPath; });
}

void RecordWriter::Drain() {
  std::unique_lock lock(mutex_);
  drained_.wait(lock, [this] { return jobs_.empty() && busy_.empty(); });
}

void RecordWriter::SetSync(Sync sync) {
  // A job still running may be calling the old sync_.
  Drain();
  sync_ = std::move(sync);
}

void RecordWriter::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
    if (jobs_.empty()) return;  // stopping, with everything written
    const Job job = std::move(jobs_.front());
    jobs_.pop_front();
    busy_ = job.localPath;
    // Unlocked for the disk work, so Save can queue meanwhile; busy_ is already set for waiters.
    lock.unlock();
    Do(job);
    lock.lock();
    busy_.clear();
    drained_.notify_all();
  }
}

void RecordWriter::Do(const Job& job) {
  const int fd = ::open(job.localPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;  // the file is gone: there is nothing a record could resume
  if (sync_)
    sync_(fd);
  else
    ::fdatasync(fd);
  ::close(fd);
  util::WriteFileAtomically(ResumePath(job.localPath), job.text, 0644,
                            util::Durability::kRenameOnly);
}

}  // namespace transfer
