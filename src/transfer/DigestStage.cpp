#include "transfer/DigestStage.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <utility>

namespace transfer {

namespace {

constexpr std::int64_t kNoLimit = std::numeric_limits<std::int64_t>::max();

}  // namespace

// One file's digest. `path` and `size` are fixed; the fill buffer belongs to the transfer
// thread; the rest is guarded by the stage's mutex, except `hasher` and `fd`, which only the
// one stage thread working on the job (`busy`) touches.
struct DigestState {
  struct Chunk {
    std::int64_t offset = 0;
    std::size_t length = 0;
    char* data = nullptr;  // a pool buffer
  };

  std::string path;
  std::int64_t size = 0;

  char* fill = nullptr;  // the buffer being filled, from `fillOffset` on
  std::int64_t fillOffset = 0;
  std::size_t fillLength = 0;

  std::vector<Chunk> chunks;         // handed over, in the order of their offsets
  std::int64_t ready = 0;            // the first `ready` bytes are written
  std::int64_t holdFrom = kNoLimit;  // the fill buffer holds the bytes from here on
  std::int64_t hashed = 0;           // the first `hashed` bytes are in the digest
  bool queued = false;               // waits in the stage's queue
  bool busy = false;                 // a stage thread works on it
  bool cancelled = false;            // its owner dropped it
  bool done = false;                 // `result` is final
  util::Md5Result result;

  std::unique_ptr<util::Md5Hasher> hasher;
  int fd = -1;  // the file, opened when a range has to be read back

  ~DigestState() {
    if (fd >= 0) ::close(fd);
  }
  // The first byte at or after `hashed` the stage cannot take yet.
  std::int64_t Limit() const {
    std::int64_t limit = std::min(ready, holdFrom);
    if (!chunks.empty()) limit = std::min(limit, chunks.front().offset);
    return limit;
  }
  bool HasWork() const {
    if (done || cancelled || hashed >= size) return false;
    return (!chunks.empty() && chunks.front().offset <= hashed) || Limit() > hashed;
  }
};

DigestJob::DigestJob(DigestStage* stage, std::shared_ptr<DigestState> state)
    : stage_(stage), state_(std::move(state)) {}

DigestJob::DigestJob(DigestJob&& other) noexcept
    : stage_(std::exchange(other.stage_, nullptr)), state_(std::move(other.state_)) {}

DigestJob& DigestJob::operator=(DigestJob&& other) noexcept {
  if (this != &other) {
    Cancel();
    stage_ = std::exchange(other.stage_, nullptr);
    state_ = std::move(other.state_);
  }
  return *this;
}

DigestJob::~DigestJob() { Cancel(); }

bool DigestJob::CanTake(std::int64_t offset, std::size_t size) {
  return !state_ || stage_->CanTake(state_, offset, size);
}

void DigestJob::Take(std::int64_t offset, const char* data, std::size_t size) {
  if (state_) stage_->Take(state_, offset, data, size);
}

void DigestJob::Advance(std::int64_t end) {
  if (state_) stage_->Advance(state_, end);
}

void DigestJob::Flush() {
  if (state_) stage_->Flush(state_);
}

void DigestJob::Cancel() {
  if (state_) stage_->Cancel(*state_);
  state_.reset();
}

bool DigestJob::Done() const {
  if (!state_) return false;
  std::lock_guard lock(stage_->mutex_);
  return state_->done;
}

std::int64_t DigestJob::Hashed() const {
  if (!state_) return 0;
  std::lock_guard lock(stage_->mutex_);
  return state_->hashed;
}

util::Md5Result DigestJob::Result() const {
  if (!state_) return {};
  std::lock_guard lock(stage_->mutex_);
  return state_->result;
}

DigestStage::DigestStage(DigestPoolSize size, std::function<void()> wake)
    : size_(size), wake_(std::move(wake)) {}

DigestStage::~DigestStage() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  work_.notify_all();
  for (auto& thread : threads_) thread.join();
}

DigestJob DigestStage::Open(const std::string& path, std::int64_t size) {
  StartThreads();
  auto state = std::make_shared<DigestState>();
  state->path = path;
  state->size = std::max<std::int64_t>(0, size);
  if (state->size == 0) {
    state->done = true;
    state->result = {true, util::Md5OfBytes(""), 0};
  }
  return DigestJob(this, std::move(state));
}

void DigestStage::StartThreads() {
  if (!threads_.empty()) return;
  for (std::size_t i = 0; i < std::max<std::size_t>(1, size_.buffers); ++i)
    // Not cleared: a buffer's pages are taken when it is first filled.
    memory_.emplace_back(new char[std::max<std::size_t>(1, size_.bufferSize)]);
  for (auto& buffer : memory_) free_.push_back(buffer.get());
  std::size_t threads = size_.threads;
  if (threads == 0) threads = std::max(2u, std::thread::hardware_concurrency()) - 1;
  for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { Run(); });
}

std::size_t DigestStage::FreeBuffers() const {
  std::lock_guard lock(mutex_);
  return free_.size();
}

bool DigestStage::HasRoom() const {
  std::lock_guard lock(mutex_);
  return free_.size() >= std::max<std::size_t>(1, memory_.size() / 2);
}

std::size_t DigestStage::BuffersNeeded(const DigestState& job, std::int64_t offset,
                                       std::size_t size) const {
  const std::size_t bufferSize = std::max<std::size_t>(1, size_.bufferSize);
  const bool follows =
      job.fill && offset == job.fillOffset + static_cast<std::int64_t>(job.fillLength);
  const std::size_t room = follows ? bufferSize - job.fillLength : 0;
  return size > room ? (size - room + bufferSize - 1) / bufferSize : 0;
}

bool DigestStage::CanTake(const std::shared_ptr<DigestState>& state, std::int64_t offset,
                          std::size_t size) {
  const std::size_t need = BuffersNeeded(*state, offset, size);
  if (need > memory_.size()) return true;  // never fits: Take leaves them to be read back
  std::lock_guard lock(mutex_);
  if (state->cancelled || free_.size() >= need) return true;
  // No buffer stays held by a file whose transfer waits: the partly filled ones go to the
  // stage, whose threads give them back once hashed.
  while (!filling_.empty()) HandFill(std::shared_ptr<DigestState>(filling_.back()));
  wanted_ = true;
  return free_.size() >= need;
}

void DigestStage::Take(const std::shared_ptr<DigestState>& state, std::int64_t offset,
                       const char* data, std::size_t size) {
  DigestState& job = *state;
  const std::size_t bufferSize = std::max<std::size_t>(1, size_.bufferSize);
  const std::size_t need = BuffersNeeded(job, offset, size);
  std::lock_guard lock(mutex_);
  if (job.cancelled) return;
  if (need > free_.size()) {
    // More than the pool holds now (a caller that skipped CanTake, or more than the whole
    // pool): the bytes are on disk, and the stage reads them back.
    HandFill(state);
    RaiseReady(job, offset + static_cast<std::int64_t>(size));
    Schedule(state);
    return;
  }
  while (size > 0) {
    if (!job.fill || offset != job.fillOffset + static_cast<std::int64_t>(job.fillLength)) {
      if (job.fill) HandFill(state);
      job.fill = free_.back();
      free_.pop_back();
      job.fillOffset = offset;
      job.fillLength = 0;
      job.holdFrom = offset;
      filling_.push_back(state);
    }
    const std::size_t count = std::min(bufferSize - job.fillLength, size);
    std::memcpy(job.fill + job.fillLength, data, count);
    job.fillLength += count;
    offset += static_cast<std::int64_t>(count);
    data += count;
    size -= count;
    if (job.fillLength == bufferSize) HandFill(state);
  }
  RaiseReady(job, offset);
}

void DigestStage::HandFill(const std::shared_ptr<DigestState>& state) {
  DigestState& job = *state;
  if (!job.fill) return;
  if (job.fillLength == 0) {
    ReleaseBuffer(job.fill);
  } else {
    job.chunks.push_back({job.fillOffset, job.fillLength, job.fill});
    RaiseReady(job, job.fillOffset + static_cast<std::int64_t>(job.fillLength));
  }
  job.fill = nullptr;
  job.fillLength = 0;
  job.holdFrom = kNoLimit;
  std::erase_if(filling_, [&](const auto& held) { return held == state; });
  Schedule(state);
}

void DigestStage::Advance(const std::shared_ptr<DigestState>& state, std::int64_t end) {
  std::lock_guard lock(mutex_);
  if (std::min(end, state->size) <= state->ready) return;
  RaiseReady(*state, end);
  Schedule(state);
}

void DigestStage::Flush(const std::shared_ptr<DigestState>& state) {
  if (!state->fill) return;
  std::lock_guard lock(mutex_);
  HandFill(state);
}

void DigestStage::Cancel(DigestState& job) {
  std::lock_guard lock(mutex_);
  job.cancelled = true;
  backlog_ -= job.ready - job.hashed;
  job.hashed = job.ready;
  if (job.fill) ReleaseBuffer(job.fill);
  job.fill = nullptr;
  job.holdFrom = kNoLimit;
  for (const auto& chunk : job.chunks) ReleaseBuffer(chunk.data);
  job.chunks.clear();
  std::erase_if(filling_, [&](const auto& held) { return held.get() == &job; });
}

void DigestStage::RaiseReady(DigestState& job, std::int64_t end) {
  end = std::min(end, job.size);
  if (end <= job.ready || job.cancelled) return;
  backlog_ += end - job.ready;
  job.ready = end;
}

void DigestStage::Hashed(DigestState& job, std::int64_t end) {
  if (job.cancelled) return;  // Cancel took its bytes off the backlog
  backlog_ -= std::min(end, job.ready) - job.hashed;
  job.hashed = end;
  if (waiting_ && backlog_ < waitLevel_) caughtUp_.notify_all();
}

std::int64_t DigestStage::Backlog() const {
  std::lock_guard lock(mutex_);
  return backlog_;
}

void DigestStage::WaitForBacklog(std::int64_t level, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  // Bytes held in partly filled buffers count as written: they go to the threads first.
  while (!filling_.empty()) HandFill(std::shared_ptr<DigestState>(filling_.back()));
  waiting_ = true;
  waitLevel_ = level;
  caughtUp_.wait_for(lock, timeout, [&] { return backlog_ < level || stop_; });
  waiting_ = false;
}

void DigestStage::Schedule(const std::shared_ptr<DigestState>& job) {
  if (job->busy || job->queued || !job->HasWork()) return;
  job->queued = true;
  queue_.push_back(job);
  work_.notify_one();
}

void DigestStage::ReleaseBuffer(char* buffer) {
  free_.push_back(buffer);
  // The transfers waiting for buffers go on once half the pool is free again, not for each
  // buffer: a transfer that resumes takes several at once.
  if (wanted_ && free_.size() >= std::max<std::size_t>(1, memory_.size() / 2)) {
    wanted_ = false;
    if (wake_) wake_();
  }
}

void DigestStage::Run() {
  std::vector<char> readBuffer(std::max<std::size_t>(1, size_.readSize));
  std::unique_lock lock(mutex_);
  for (;;) {
    work_.wait(lock, [&] { return stop_ || !queue_.empty(); });
    if (stop_) return;
    std::shared_ptr<DigestState> job = std::move(queue_.front());
    queue_.pop_front();
    job->queued = false;
    if (job->cancelled || job->done) continue;
    job->busy = true;
    Work(*job, lock, readBuffer);
    job->busy = false;
    Schedule(job);  // bytes that came while it worked
    if (job->cancelled || job->done) {
      if (job->fd >= 0) ::close(job->fd);
      job->fd = -1;
      job->hasher.reset();
    }
  }
}

void DigestStage::Work(DigestState& job, std::unique_lock<std::mutex>& lock,
                       std::vector<char>& readBuffer) {
  bool failed = false;
  if (!job.hasher) job.hasher = std::make_unique<util::Md5Hasher>();
  while (!job.cancelled && job.hashed < job.size) {
    // Bytes read back already when their buffer came: dropped.
    while (!job.chunks.empty() &&
           job.chunks.front().offset + static_cast<std::int64_t>(job.chunks.front().length) <=
               job.hashed) {
      ReleaseBuffer(job.chunks.front().data);
      job.chunks.erase(job.chunks.begin());
    }
    if (!job.chunks.empty() && job.chunks.front().offset <= job.hashed) {
      const DigestState::Chunk chunk = job.chunks.front();
      job.chunks.erase(job.chunks.begin());
      const auto skip = static_cast<std::size_t>(job.hashed - chunk.offset);
      lock.unlock();
      job.hasher->Add(chunk.data + skip, chunk.length - skip);
      lock.lock();
      ReleaseBuffer(chunk.data);
      Hashed(job, chunk.offset + static_cast<std::int64_t>(chunk.length));
      continue;
    }
    const std::int64_t limit = job.Limit();
    if (limit <= job.hashed) break;
    const std::int64_t from = job.hashed;
    const auto want = static_cast<std::size_t>(
        std::min<std::int64_t>(limit - from, static_cast<std::int64_t>(readBuffer.size())));
    lock.unlock();
    ssize_t got = -1;
    if (job.fd < 0) job.fd = util::OpenFileToHash(job.path);
    if (job.fd >= 0) {
      do {
        got = ::pread(job.fd, readBuffer.data(), want, from);
      } while (got < 0 && errno == EINTR);
    }
    if (got > 0) job.hasher->Add(readBuffer.data(), static_cast<std::size_t>(got));
    lock.lock();
    if (got <= 0) {
      failed = true;
      break;
    }
    Hashed(job, from + got);
  }
  if (job.cancelled || job.done || (!failed && job.hashed < job.size)) return;
  job.result.ok = !failed;
  job.result.md5 = failed ? std::string() : job.hasher->Finish();
  job.result.count = job.hashed;
  job.done = true;
  backlog_ -= job.ready - job.hashed;  // what a failed read leaves is never hashed...
  job.hashed = job.ready;              // ...nor taken off the backlog again by a Cancel
}

}  // namespace transfer
