// HttpDownloader: the multi loop. Starting transfers, the write path, transfers that end, and
// cancelling them.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "transfer/DownloadTask.h"
#include "transfer/HttpDownloader.h"
#include "util/FileOps.h"
#include "util/PathText.h"

namespace transfer {

namespace {

// How long one Pump may keep the worker thread while transfers run. The worker ticks 2 ms
// after a Pump returns, and in that pause no transfer that ends is followed by the next: with
// files of a few KiB, an 8 ms budget left the connection idle a fifth of the time. The states
// the worker also runs still get the thread back 24 times a second.
constexpr auto kPumpBudget = std::chrono::milliseconds(40);
// How far the transfers may run ahead of the digest stage (bytes written, not yet hashed)
// before the loop stops reading for a moment. While the transfers wait the server soon stops
// too, and a core idles: on a two-core machine a lead of 16 MiB cost a tenth of the time of a
// fast download. Within 256 MiB the bytes the digest reads back are still in the page cache,
// and the check after the last byte stays short; no memory of the process grows meanwhile.
constexpr std::int64_t kDigestLead = 256 << 20;

enum class RangeAnswer {
  kFits,          // no Content-Range, or one starting at the byte asked for
  kWrongStart,    // another start, or a value that does not parse: this attempt fails
  kSizeMismatch,  // the file's total differs from the map's size: the file fails
};

// Reads a 206 answer's whole Content-Range ("bytes 0-99/1000", the total may be "*"): its body
// is written from `start`, so it must begin there.
RangeAnswer CheckContentRange(CURL* handle, std::int64_t start, std::int64_t fileSize,
                              std::string& sizeError) {
  curl_header* header = nullptr;
  if (curl_easy_header(handle, "Content-Range", 0, CURLH_HEADER, -1, &header) != CURLHE_OK)
    return RangeAnswer::kFits;
  const std::string_view value = header->value;
  constexpr std::string_view kUnit = "bytes ";
  if (value.substr(0, kUnit.size()) != kUnit) return RangeAnswer::kWrongStart;
  const char* at = value.data() + kUnit.size();
  const char* end = value.data() + value.size();
  std::int64_t first = -1;
  std::int64_t last = -1;
  auto number = [&](std::int64_t& into) {
    const auto parsed = std::from_chars(at, end, into);
    at = parsed.ptr;
    return parsed.ec == std::errc();
  };
  if (!number(first) || at == end || *at++ != '-' || !number(last) || at == end || *at++ != '/' ||
      last < first)
    return RangeAnswer::kWrongStart;
  if (end - at == 1 && *at == '*')
    return first == start ? RangeAnswer::kFits : RangeAnswer::kWrongStart;
  std::int64_t total = 0;
  if (!number(total) || at != end) return RangeAnswer::kWrongStart;
  if (total != fileSize) {
    sizeError = "size mismatch:" + std::to_string(total) + "," + std::to_string(fileSize);
    return RangeAnswer::kSizeMismatch;
  }
  return first == start ? RangeAnswer::kFits : RangeAnswer::kWrongStart;
}

// A record makes the disk write out every byte of the file written before it (see
// SaveResumeRecord). On a slow download that is cheap and a record comes every second. A file
// that grew by 64 MiB or more since its last record arrives faster than a disk takes it at
// leisure: each record then holds the download up while the disk catches up, so they come
// every 5 s. A crash costs at most that much of the download.
bool RecordDue(const FileRecord& file, util::SteadyClock::TimePoint now) {
  constexpr std::int64_t kFastGrowth = 64 << 20;
  const auto since = now - file.lastRecord;
  return since >=
         (file.unrecorded >= kFastGrowth ? std::chrono::seconds(5) : std::chrono::seconds(1));
}

}  // namespace

bool IsDiskFullErrno(int error) { return error == ENOSPC || error == EDQUOT || error == EROFS; }

size_t HttpDownloader::Write(Task& task, const char* data, size_t size) {
  if (!running_ || !task.active) return 0;
  if (!task.sawBody) {
    task.sawBody = true;
    long status = 0;
    curl_easy_getinfo(task.handle, CURLINFO_RESPONSE_CODE, &status);
    // A server that ignores the range answers 200 with the whole file: its body starts at
    // byte 0, and only the segment's part of it is written.
    if (status == 200) {
      task.streamPos = 0;
      task.pacedInWrite = TransferLimit(task.limit) > 0;
      // Its writes take from the budget: the share taken at the start goes back.
      if (task.pacedInWrite)
        BudgetOf(task.limit).tokens += static_cast<double>(task.requestLast + 1 - task.startNext);
    }
    long version = 0;
    curl_easy_getinfo(task.handle, CURLINFO_HTTP_VERSION, &version);
    NoteFirstAnswer(task, version);
    // An error page is never file data: it is read and dropped, and the status decides.
    task.discardBody = status != 200 && status != 206;
    // The transfer ends: a wrong start fails this attempt, a wrong total (TransferDone) the file.
    if (status == 206 && CheckContentRange(task.handle, task.next, task.fileSize, task.sizeError) !=
                             RangeAnswer::kFits)
      return 0;
    // That answer costs the whole file anyway: it serves all of it, rather than each segment
    // fetching the file up to its own end.
    if (status == 200 && task.fileSize > kSegmentSize && !task.file->next.empty() &&
        !task.file->servedWhole)
      ServeWholeFile(task);
  }
  if (task.file->servedWhole && !task.wholeFile) return 0;  // superseded: ends this transfer
  if (task.discardBody) {
    task.received += static_cast<std::int64_t>(size);
    return size;
  }
  const std::int64_t chunkBegin = task.streamPos;
  const std::int64_t chunkEnd = chunkBegin + static_cast<std::int64_t>(size);  // exclusive
  const std::int64_t from = std::max(chunkBegin, task.next);
  const std::int64_t to = std::min(chunkEnd, task.last + 1);
  FileRecord& file = *task.file;
  const bool takes = from == task.next && to > from;
  // Bytes that extend the file's complete prefix are copied for its digest as they are
  // written; bytes ahead of the prefix are read back from the file once it reaches them.
  // Without a free buffer, a transfer on a connection of its own waits (nothing is taken)
  // until the digest catches up. A stream multiplexed on HTTP/2 does not: libcurl goes on
  // receiving a paused stream into memory of its own, which would grow by megabytes, so its
  // bytes are left for the digest to read back instead.
  const bool atPrefix = takes && file.digest &&
                        static_cast<std::size_t>(task.index) < file.next.size() &&
                        file.Prefix() == task.next;
  if (!TakeTokens(task, size)) return CURL_WRITEFUNC_PAUSE;
  if (atPrefix && !task.multiplexed &&
      !file.digest.CanTake(from, static_cast<std::size_t>(to - from))) {
    // Bytes taken from the budget in this write go back to it: they come again.
    if (task.pacedInWrite && TransferLimit(task.limit) > 0)
      BudgetOf(task.limit).tokens += static_cast<double>(size);
    task.digestPause = true;
    return CURL_WRITEFUNC_PAUSE;
  }
  task.received += static_cast<std::int64_t>(size);
  task.streamPos = chunkEnd;
  if (takes) {
    const char* bytes = data + (from - chunkBegin);
    std::int64_t left = to - from;
    while (left > 0) {
      const ssize_t written = ::pwrite(task.fd, bytes, static_cast<size_t>(left), task.next);
      if (written < 0) {
        if (errno == EINTR) continue;
        // A disk that is full or read-only fails the file (TransferDone); other write errors
        // fail the transfer, which is retried.
        if (IsDiskFullErrno(errno)) task.diskError = errno;
        return 0;
      }
      bytes += written;
      left -= written;
      task.next += written;
    }
    if (atPrefix)
      file.digest.Take(from, data + (from - chunkBegin), static_cast<std::size_t>(to - from));
    // Only checked files follow their segments and their digest.
    if (static_cast<std::size_t>(task.index) < file.next.size()) {
      file.next[static_cast<std::size_t>(task.index)] = task.next;
      // The digest reads in large steps: wake it for every MiB, not for every frame.
      const std::int64_t prefix = file.Prefix();
      if (prefix - file.advanced >= (1 << 20) || task.Finished()) {
        file.advanced = prefix;
        file.digest.Advance(prefix);
      }
      if (task.Finished()) file.digest.Flush();
    }
    // A file whose last open segment just finished needs no record: it is checked and
    // complete next, and without a record a restart checks the file itself.
    const bool fileComplete = task.Finished() && file.segmentsLeft <= 1;
    file.unrecorded += to - from;
    if (!fileComplete && RecordDue(file, nowTick_)) {
      file.lastRecord = nowTick_;
      file.unrecorded = 0;
      SaveResumeRecord(task);
    } else if (task.Finished() && !fileComplete) {
      NoteSegments(task);  // the next record names the finished segment as finished
    }
    AddProgress(to - from);
    received_ += to - from;
    flight_.OnBytes(to - from);
  }
  if (task.Finished()) {
    task.CloseFile();
    // Bytes past the segment are not taken: the transfer ends, its segment complete.
    return chunkEnd > task.last + 1
               ? static_cast<size_t>(std::max<std::int64_t>(0, to - chunkBegin))
               : size;
  }
  return size;
}

void HttpDownloader::Pump() {
  const auto started = std::chrono::steady_clock::now();
  if (lastPumpEnd_ != std::chrono::steady_clock::time_point{})
    longestPumpGap_ =
        std::max(longestPumpGap_,
                 std::chrono::duration_cast<std::chrono::milliseconds>(started - lastPumpEnd_));
  PumpOnce();
  lastPumpEnd_ = std::chrono::steady_clock::now();
}

void HttpDownloader::PumpOnce() {
  if (!running_) return;
  if (Idle() && memoryRequests_.empty()) {
    DeliverMemoryAnswers();
    return;
  }
  nowTick_ = clock_->Now();
  CollectLocalChecks();
  CollectVerifications();
  StartPending();
  SampleSpeed();  // also while the transfers wait for a limit's budget
  // Rounds follow one another for a few milliseconds: transfers that end start the next ones
  // at once, and sockets are read while data flows, so neither the tick nor the pause between
  // ticks caps the rate. The worker gets the thread back after the budget.
  const auto budget = std::chrono::steady_clock::now() + kPumpBudget;
  while (running_ && (!activeTasks_.empty() || !memoryRequests_.empty())) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        budget - std::chrono::steady_clock::now());
    const auto pollMs = std::clamp<std::int64_t>(left.count(), 0, 5);
    if (digests_ && digests_->Backlog() > kDigestLead)
      digests_->WaitForBacklog(kDigestLead / 2, std::chrono::milliseconds(pollMs));
    PumpRound(static_cast<int>(pollMs));
    if (!running_) return;
    PaceTransfers();
    SampleSpeed();
    SampleFlight();
    ResumeDigestWaits();
    CollectLocalChecks();
    CollectVerifications();
    StartPending();
    if (std::chrono::steady_clock::now() >= budget) break;
  }
  DeliverMemoryAnswers();
}

int HttpDownloader::PumpRound(int pollMs) {
  int ready = 0;
  curl_multi_poll(multi_, nullptr, 0, pollMs, &ready);
  if (!running_) return 0;
  int stillRunning = 0;
  while (curl_multi_perform(multi_, &stillRunning) == CURLM_CALL_MULTI_PERFORM) {
  }
  int ended = 0;
  int queued = 0;
  while (running_) {
    CURLMsg* message = curl_multi_info_read(multi_, &queued);
    if (!message) break;
    if (message->msg != CURLMSG_DONE) continue;
    if (MemoryTransferDone(message->easy_handle, message->data.result)) continue;
    ++ended;
    TransferDone(message->easy_handle, message->data.result);
  }
  // Segments a whole-file answer made redundant end here, outside libcurl's callbacks.
  std::vector<CURL*> superseded;
  for (const auto& task : activeTasks_)
    if (task->file->servedWhole && !task->wholeFile) superseded.push_back(task->handle);
  for (CURL* handle : superseded) TakeActive(handle);
  return ended;
}

DigestStage& HttpDownloader::Digests() {
  if (!digests_) {
    digests_ = std::make_unique<DigestStage>(digestPool_, [this] {
      // On a stage thread: the worker thread may be waiting in curl_multi_poll.
      if (multi_) curl_multi_wakeup(multi_);
    });
  }
  return *digests_;
}

void HttpDownloader::SetDigestPoolForTesting(const DigestPoolSize& size) {
  digestPool_ = size;
  digests_.reset();
}

void HttpDownloader::ResumeDigestWaits() {
  if (paused_ || !digests_) return;
  bool waiting = false;
  for (const auto& task : activeTasks_) waiting = waiting || task->digestPause;
  if (!waiting || !digests_->HasRoom()) return;
  for (auto& task : activeTasks_) {
    if (!task->digestPause) continue;
    task->digestPause = false;
    task->stall.Restart(task->received, StallClock::Clock::now());
    // libcurl may hand the held bytes over at once, and the write may pause again.
    if (!task->pacedPause) curl_easy_pause(task->handle, CURLPAUSE_CONT);
  }
}

void HttpDownloader::ReportRetry(const Task& task, const std::string& reason) {
  if (hooks_.onRetry) hooks_.onRetry(task.path, task.attempt + 1, attemptsPerBase_, reason);
}

std::unique_ptr<HttpDownloader::Task> HttpDownloader::TakeActive(CURL* handle) {
  for (auto it = activeTasks_.begin(); it != activeTasks_.end(); ++it) {
    if ((*it)->handle == handle) {
      std::unique_ptr<Task> task = std::move(*it);
      activeTasks_.erase(it);
      // Bytes libcurl holds for a paused transfer are handed over (and refused: it is no
      // longer active) before it goes: libcurl does not free them when the transfer leaves a
      // connection that others still use.
      if (task->pacedPause || task->digestPause) {
        task->active = false;
        curl_easy_pause(handle, CURLPAUSE_CONT);
      }
      curl_multi_remove_handle(multi_, handle);
      handlePool_.push_back(handle);
      task->handle = nullptr;
      task->active = false;
      task->digestPause = false;
      // The bytes this transfer brought go to the digest now, not when the file's next
      // transfer fills the buffer.
      task->file->digest.Flush();
      return task;
    }
  }
  return nullptr;
}

void HttpDownloader::Retry(std::unique_ptr<Task> task, FileOutcome outcome,
                           const std::string& text) {
  task->CloseFile();
  if (CountAttempt(*task)) {
    ReportRetry(*task, text);
    pendingTasks_.push_back(std::move(task));
  } else {
    FinishTask(std::move(task), outcome, text, running_);
  }
}

void HttpDownloader::TransferDone(CURL* handle, CURLcode result) {
  long status = 0;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  std::unique_ptr<Task> task = TakeActive(handle);
  if (!task) return;
  if (task->file->failed || (task->file->servedWhole && !task->wholeFile)) return;  // dropped
  if (task->diskError != 0) {
    FailOnFullDisk(std::move(task));
    return;
  }
  // A server with another size for the file answers every attempt the same way.
  if (status == 416 || !task->sizeError.empty()) {
    const std::string text = !task->sizeError.empty()
                                 ? task->sizeError
                                 : "size mismatch:416," + std::to_string(task->fileSize);
    FailFile(std::move(task), text);
    return;
  }
  // A transfer under a limit brought the share it asked for: the segment goes on from there
  // when the budget allows, without counting as an attempt.
  if (result == CURLE_OK && status == 206 && !task->Finished() && task->next > task->requestLast) {
    task->CloseFile();
    pendingTasks_.push_front(std::move(task));
    return;
  }
  if ((result != CURLE_OK || (status != 200 && status != 206)) && !task->Finished()) {
    if (task->stalled) {
      Retry(std::move(task), FileOutcome::kTransferFailed, StallText(stallTime_, status));
      return;
    }
    // A slow but working transfer (a low speed limit makes a 32 MiB segment take minutes)
    // reaches the time limit while it still receives: it goes on from where it stands
    // without counting as a failed attempt.
    if (result == CURLE_OPERATION_TIMEDOUT && task->next > task->startNext) {
      task->CloseFile();
      pendingTasks_.push_back(std::move(task));
      return;
    }
    std::string text = std::to_string(result) + "," + std::to_string(status);
    const std::string explained =
        result != CURLE_OK ? setup_.Explain(handle, result, task->guard) : "";
    if (!explained.empty()) text += " " + explained;
    Retry(std::move(task), FileOutcome::kTransferFailed, text);
    return;
  }
  if (task->md5.empty()) {
    if (task->Finished()) task->file->segmentsLeft = 0;
    FinishTask(std::move(task), FileOutcome::kDone, "", running_);
    return;
  }
  switch (SegmentFinished(*task)) {
    case SegmentOutcome::kVerified:
      FinishTask(std::move(task), FileOutcome::kDone, "", running_);
      break;
    case SegmentOutcome::kVerifyLater:
      VerifyInBackground(std::move(task));
      break;
    case SegmentOutcome::kMd5Mismatch:
      RestartAfterMd5Mismatch(std::move(task));
      break;
    case SegmentOutcome::kIncomplete: {
      const std::string text =
          "incomplete:" + std::to_string(task->next) + "-" + std::to_string(task->last);
      Retry(std::move(task), FileOutcome::kIncomplete, text);
      break;
    }
    case SegmentOutcome::kOtherSegmentsRun:
      task->CloseFile();
      break;
  }
}

HttpDownloader::SegmentOutcome HttpDownloader::SegmentFinished(Task& task) {
  if (!task.Finished()) return SegmentOutcome::kIncomplete;
  task.CloseFile();
  FileRecord& file = *task.file;
  if (file.segmentsLeft > 1) {
    --file.segmentsLeft;
    return SegmentOutcome::kOtherSegmentsRun;
  }
  file.segmentsLeft = 0;
  file.resume.clear();
  return SegmentOutcome::kVerifyLater;
}

void HttpDownloader::ServeWholeFile(Task& task) {
  FileRecord& file = *task.file;
  const std::int64_t prefix = file.Prefix();
  // Bytes past the prefix that were counted as done come again with this answer.
  std::int64_t again = 0;
  for (std::size_t i = 0; i < file.next.size(); ++i) {
    const std::int64_t begin = std::max(static_cast<std::int64_t>(i) * kSegmentSize, prefix);
    again += std::max<std::int64_t>(0, file.next[i] - begin);
  }
  AddProgress(-again);
  file.servedWhole = true;
  task.wholeFile = true;
  task.index = 0;
  task.next = task.startNext = prefix;
  task.last = file.fileSize - 1;
  file.next.assign(1, prefix);
  file.last.assign(1, task.last);
  file.planNext = file.fileSize;
  file.segmentsLeft = 1;
  // One record for the rest of the file: a restart plans it segment by segment again.
  file.resume.assign(1, SegmentRecord{0, prefix, task.last});
  DropQueuedSegments(file, &task);
}

void HttpDownloader::FailFile(std::unique_ptr<Task> task, const std::string& text) {
  FileRecord& file = *task->file;
  file.failed = true;
  DropQueuedSegments(file, task.get());
  DropRunningSegments(file, task.get());
  FinishTask(std::move(task), FileOutcome::kSizeMismatch, text, running_);
}

void HttpDownloader::FailOnFullDisk(std::unique_ptr<Task> task) {
  const int error = task->diskError;
  // Its record first, while its file's other segments still run: it names them all.
  if (!task->file->failed) SaveResumeRecord(*task);
  task->file->failed = true;
  EndTransfers();
  const std::string text = std::string(error == EROFS ? "read-only:" : "disk full:") +
                           std::to_string(error) + "," + task->localPath;
  FinishTask(std::move(task), FileOutcome::kDiskFull, text, running_, error);
  records_.Drain();  // the positions reached are on disk before the failure is reported on
}

void HttpDownloader::EndTransfers() {
  for (auto& task : activeTasks_) {
    SaveResumeRecord(*task);
    if (task->handle) {
      curl_multi_remove_handle(multi_, task->handle);
      handlePool_.push_back(task->handle);
      task->handle = nullptr;
    }
    task->active = false;
    FinishTask(std::move(task), FileOutcome::kCancelled, "cancel", false);
  }
  for (auto& task : pendingTasks_) {
    // A file under way whose transfer waits in the queue (a pause, a limit's next share)
    // keeps what it has.
    if (task->file->started) SaveResumeRecord(*task);
    FinishTask(std::move(task), FileOutcome::kCancelled, "cancel", false);
  }
  activeTasks_.clear();
  pendingTasks_.clear();
  localChecks_.clear();  // their jobs end: nothing is reported of them
}

void HttpDownloader::DropQueuedSegments(const FileRecord& file, const Task* keep) {
  std::erase_if(pendingTasks_, [&](const std::unique_ptr<Task>& task) {
    return task->file == &file && task.get() != keep;
  });
}

void HttpDownloader::DropRunningSegments(const FileRecord& file, const Task* keep) {
  std::vector<CURL*> handles;
  for (const auto& task : activeTasks_)
    if (task->file == &file && task.get() != keep) handles.push_back(task->handle);
  for (CURL* handle : handles) TakeActive(handle);
}

void HttpDownloader::FinishTask(std::unique_ptr<Task> task, FileOutcome outcome,
                                const std::string& text, bool notify, int systemError) {
  task->CloseFile();
  if (outcome == FileOutcome::kDone) lastFile_ = task->localPath;
  if (notify && outcome != FileOutcome::kCancelled && task->done)
    task->done({outcome, task->path, text, systemError});
  if (outcome == FileOutcome::kDone && task->file->recordOnDisk) {
    records_.Forget(task->localPath);
    util::DeleteFile(ResumePath(task->localPath));
  }
}

void HttpDownloader::CancelAll() {
  EndTransfers();
  for (auto& verification : verifying_)
    FinishTask(std::move(verification->task), FileOutcome::kCancelled, "cancel", false);
  verifying_.clear();
  // Every task gave its file back as it went.
  files_.clear();
  paused_ = false;
  totalBytes_ = doneBytes_ = 0;
  speedSamples_.clear();
  lastProgressTick_ = lastSpeedTick_ = {};
  ResetSpeedStats();
  records_.Drain();  // the positions reached are on disk when the cancel returns
}

}  // namespace transfer
