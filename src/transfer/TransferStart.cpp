// HttpDownloader: starting transfers. Which queued segment starts when (as many as the link and
// the server take, see FlightControl), the options of each transfer, and what its first answer
// tells of the server and the link.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <string_view>

#include "transfer/DownloadTask.h"
#include "transfer/HttpDownloader.h"
#include "util/FileOps.h"
#include "util/PathText.h"

namespace transfer {

struct TaskCallbacks {
  static size_t Write(char* data, size_t size, size_t count, void* user) {
    auto* task = static_cast<HttpDownloader::Task*>(user);
    return task->owner->Write(*task, data, size * count);
  }
  static int Progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* task = static_cast<HttpDownloader::Task*>(user);
    return task->owner->WatchTransfer(*task);
  }
  // libcurl's own account of a transfer. One line matters: a new transfer found the HTTP/2
  // connection to its server full, which tells the server's stream limit (its
  // SETTINGS_MAX_CONCURRENT_STREAMS, which libcurl keeps to itself). The transfer then waits
  // or opens another connection; the engine starts no more than that many from then on.
  static int Debug(CURL*, curl_infotype type, char* text, size_t size, void* user) {
    if (type != CURLINFO_TEXT || !user) return 0;
    constexpr std::string_view kFull = "MAX_CONCURRENT_STREAMS reached, skip (";
    const std::string_view line(text, size);
    if (line.substr(0, kFull.size()) != kFull) return 0;
    std::size_t streams = 0;
    const char* at = line.data() + kFull.size();
    if (std::from_chars(at, line.data() + line.size(), streams).ec != std::errc()) return 0;
    auto* task = static_cast<HttpDownloader::Task*>(user);
    if (task->HasBase()) {
      task->owner->flight_.OnStreamLimit(task->Base(), streams);
      task->owner->followLimits_ = true;
    }
    return 0;  // the connection limit follows in the next round (not inside libcurl)
  }
};

namespace {

// Opens the partial file for writing, never through a symbolic link: a link planted at its
// name is removed (the link, not what it names) and a regular file takes its place.
int OpenPartialFile(const std::string& path) {
  constexpr int kFlags = O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
  int fd = ::open(path.c_str(), kFlags, 0644);
  if (fd < 0 && errno == ELOOP && ::unlink(path.c_str()) == 0)
    fd = ::open(path.c_str(), kFlags | O_EXCL, 0644);
  return fd;
}

// The idle connections the multi handle keeps for the next request. libcurl's own default is
// four per transfer in the handle, so between stages, with one request left running, it closed
// all but four of the connections to an HTTP/1.1 server and the next stage opened them again.
// Enough for several servers of a run (files, gate, tracking) each with its connections.
constexpr long kKeptConnections = 32;

// libcurl holds a receive buffer of this size for each running transfer (and on HTTP/2 it is
// where a stream's data waits for the write callback). A segment of a large file takes the
// largest, so few reads move many bytes; a small file takes what it needs, so a hundred streams
// of small files hold a few MiB rather than fifty.
long ReceiveBufferFor(std::int64_t bytesLeft) {
  constexpr std::int64_t kSmallest = 16 << 10;
  constexpr std::int64_t kSmallFiles = 256 << 10;
  constexpr long kLargest = 500000;
  constexpr std::int64_t kSegments = 1 << 20;
  if (bytesLeft >= kSegments) return kLargest;
  return static_cast<long>(std::clamp<std::int64_t>(bytesLeft + 1, kSmallest, kSmallFiles));
}

}  // namespace

void HttpDownloader::MakeMulti() {
  if (multi_) return;
  multi_ = curl_multi_init();
  curl_multi_setopt(multi_, CURLMOPT_PIPELINING, CURLPIPE_MULTIPLEX);
  curl_multi_setopt(multi_, CURLMOPT_MAXCONNECTS, kKeptConnections);
  // Streams libcurl takes on one connection (its own default is 100); the server's limit
  // still holds below it.
  curl_multi_setopt(multi_, CURLMOPT_MAX_CONCURRENT_STREAMS, static_cast<long>(kMaxStreams));
  // A server speaking only HTTP/1.1 gets no more connections than this, requests into memory
  // included. Over HTTP/2 a second connection opens only when the first is going away (a
  // server that closes connections after so many requests), or while a server's stream limit
  // is not known: then one connection (see FollowStreamLimits).
  curl_multi_setopt(multi_, CURLMOPT_MAX_HOST_CONNECTIONS, hostConnections_);
}

void HttpDownloader::RefillHandlePool() {
  for (std::size_t i = 0; i < kFirstFlight; ++i) {
    CURL* handle = curl_easy_init();
    if (!handle) return;
    curl_easy_setopt(handle, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_2_0);
    // Transfers wait for the connection being made to show whether it multiplexes, instead
    // of each opening one of its own.
    curl_easy_setopt(handle, CURLOPT_PIPEWAIT, 1L);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, 10L);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT, 240L);
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, TaskCallbacks::Progress);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, TaskCallbacks::Write);
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    // Its lines go to Debug only (nothing is printed).
    curl_easy_setopt(handle, CURLOPT_DEBUGFUNCTION, TaskCallbacks::Debug);
    curl_easy_setopt(handle, CURLOPT_VERBOSE, 1L);
    setup_.Apply(handle);
    handlePool_.push_back(handle);
  }
}

bool HttpDownloader::StartTask(Task& task, std::string& error) {
  if (!task.HasBase()) {  // a first base index past the list: counted as a failed start
    error = "no base address " + std::to_string(task.baseIndex);
    return false;
  }
  task.fd = OpenPartialFile(task.localPath);
  if (task.fd < 0 && errno == ENOENT) {  // its folder is made with the first file in it
    const util::SplitPath split = util::SplitAtLastSeparator(task.localPath);
    if (split.ok) util::CreateFolderTree(split.folder);
    task.fd = OpenPartialFile(task.localPath);
  }
  task.openError = task.fd < 0 ? errno : 0;
  if (task.fd < 0) {
    if (IsDiskFullErrno(errno)) task.diskError = errno;
    char text[600];
    std::snprintf(text, sizeof text, "open:(%s) failed,errno:%d", task.localPath.c_str(), errno);
    error = text;
    return false;
  }
  if (handlePool_.empty()) RefillHandlePool();
  if (handlePool_.empty()) {
    task.CloseFile();
    error = "no transfer handle";
    return false;
  }
  FileRecord& file = *task.file;
  if (!file.started) {
    file.started = true;
    file.lastRecord = clock_->Now();
  }
  // The digest starts with the file's first transfer, so a batch of thousands of queued files
  // holds no more than the running ones.
  if (!file.next.empty() && !file.digest) {
    file.digest = Digests().Open(file.localPath, file.fileSize);
    file.digest.Advance(file.Prefix());
  }
  task.handle = handlePool_.front();
  handlePool_.erase(handlePool_.begin());
  const std::string url = JoinUrl(task.Base(), task.path);
  // Under a limit a transfer asks for its share of the budget only, taken now: the limit holds
  // by what is asked for, on any connection, without holding back a stream that runs.
  task.requestLast = task.last;
  if (const std::int64_t limit = TransferLimit(task.limit); limit > 0) {
    task.requestLast = std::min(task.last, task.next + LimitedRequestBytes(limit) - 1);
    BudgetOf(task.limit).tokens -= static_cast<double>(task.requestLast + 1 - task.next);
  }
  char range[64];
  std::snprintf(range, sizeof range, "%lld-%lld", static_cast<long long>(task.next),
                static_cast<long long>(task.requestLast));
  curl_easy_setopt(task.handle, CURLOPT_URL, url.c_str());
  curl_easy_setopt(task.handle, CURLOPT_WRITEDATA, &task);
  curl_easy_setopt(task.handle, CURLOPT_XFERINFODATA, &task);
  curl_easy_setopt(task.handle, CURLOPT_DEBUGDATA, &task);
  curl_easy_setopt(task.handle, CURLOPT_PRIVATE, &task);
  curl_easy_setopt(task.handle, CURLOPT_RANGE, range);
  curl_easy_setopt(task.handle, CURLOPT_BUFFERSIZE, ReceiveBufferFor(task.last + 1 - task.next));
  task.guard.Begin(task.handle, setup_);
  // Segments of one file are served in order: each stream depends on the one of the segment
  // before it. A server otherwise may serve the newest streams first and starve older ones,
  // and the file's digest, which follows its complete prefix, then waits for the end.
  CURL* before = nullptr;
  std::int32_t beforeIndex = -1;
  if (task.index > 0) {
    for (const auto& other : activeTasks_)
      if (other->handle && other.get() != &task && other->localPath == task.localPath &&
          other->Base() == task.Base() &&  // the same server, so the same connection
          other->index < task.index && (!before || other->index > beforeIndex)) {
        before = other->handle;
        beforeIndex = other->index;
      }
  }
  curl_easy_setopt(task.handle, CURLOPT_STREAM_DEPENDS, before);
  curl_easy_setopt(task.handle, CURLOPT_TIMEOUT, static_cast<long>(transferTimeout_.count()));
  task.streamPos = task.next;
  task.startNext = task.next;
  task.sawBody = false;
  task.discardBody = false;
  task.received = 0;
  task.stalled = false;
  task.stall.Restart(0, StallClock::Clock::now());
  task.pacedPause = false;
  task.pacedInWrite = false;
  task.active = true;
  curl_multi_add_handle(multi_, task.handle);
  return true;
}

void HttpDownloader::NoteFirstAnswer(Task& task, long version) {
  task.multiplexed = version == CURL_HTTP_VERSION_2_0;
  flight_.OnProtocol(task.Base(), task.multiplexed);
  // Had libcurl found the connection full when these transfers were added, it would have said
  // so by now, before any of them was answered.
  if (task.multiplexed) flight_.OnRunning(task.Base(), RunningTo(task.Base()));
  followLimits_ = true;
  curl_off_t requested = 0;
  curl_off_t firstByte = 0;
  if (curl_easy_getinfo(task.handle, CURLINFO_PRETRANSFER_TIME_T, &requested) == CURLE_OK &&
      curl_easy_getinfo(task.handle, CURLINFO_STARTTRANSFER_TIME_T, &firstByte) == CURLE_OK &&
      firstByte > requested)
    flight_.OnFirstByte(std::chrono::microseconds(firstByte - requested), task.inFlightAtStart,
                        std::chrono::steady_clock::now());
}

std::size_t HttpDownloader::RunningTo(const std::string& base) const {
  std::size_t running = 0;
  for (const auto& task : activeTasks_)
    if (task->HasBase() && task->Base() == base) ++running;
  return running;
}

std::int64_t HttpDownloader::BytesInFlight() const {
  std::int64_t bytes = 0;
  for (const auto& task : activeTasks_) bytes += task->InFlight();
  return bytes;
}

void HttpDownloader::StartPending() {
  StartQueued();
  FollowStreamLimits();  // before libcurl takes up the transfers just added
}

void HttpDownloader::StartQueued() {
  if (paused_ || pendingTasks_.empty()) return;
  const auto now = std::chrono::steady_clock::now();
  std::int64_t inFlight = BytesInFlight();
  while (!paused_ && !pendingTasks_.empty()) {
    Task& next = *pendingTasks_.front();
    if (next.HasBase()) {
      const std::int64_t limit = TransferLimit(next.limit);
      flight_.SetRateLimit(limit);
      if (!flight_.MayStart(next.Base(), RunningTo(next.Base()), activeTasks_.size(), inFlight,
                            now))
        break;
      if (limit > 0 && !BudgetReady(next.limit)) break;  // the limit's budget is spent
    }
    std::unique_ptr<Task> task = std::move(pendingTasks_.front());
    pendingTasks_.pop_front();
    FileRecord& file = *task->file;
    if (file.planNext < file.fileSize && !file.failed && !file.servedWhole) {
      PlanNextSegment(file);
      // Next in line, where planning the whole file up front would have put it.
      pendingTasks_.push_front(std::move(pendingTasks_.back()));
      pendingTasks_.pop_back();
    }
    std::string error;
    task->inFlightAtStart = inFlight;
    if (StartTask(*task, error)) {
      inFlight += task->InFlight();
      activeTasks_.push_back(std::move(task));
      mostRunning_ = std::max(mostRunning_, activeTasks_.size());
      followLimits_ = true;
    } else if (task->diskError != 0) {
      FailOnFullDisk(std::move(task));  // ends the queue too
      break;
    } else if (CountAttempt(*task)) {
      ReportRetry(*task, error);
      pendingTasks_.push_back(std::move(task));
    } else {
      const int openError = task->openError;
      FinishTask(std::move(task), FileOutcome::kLocalFile, error, running_, openError);
    }
  }
}

void HttpDownloader::FollowStreamLimits() {
  // Something was learnt or started, or one connection is kept until the transfers fit.
  if (!followLimits_ && hostConnections_ != 1) return;
  followLimits_ = false;
  const long connections =
      flight_.MustShareOneConnection([this](const std::string& base) { return RunningTo(base); })
          ? 1L
          : static_cast<long>(kHttp1Transfers);
  if (connections == hostConnections_ || !multi_) return;
  hostConnections_ = connections;
  curl_multi_setopt(multi_, CURLMOPT_MAX_HOST_CONNECTIONS, connections);
}

void HttpDownloader::SampleFlight() {
  // While work waits in the queue, the transfers running are what the engine chose.
  if (pendingTasks_.empty() || paused_) return;
  const auto now = std::chrono::steady_clock::now();
  if (now - lastFlightSample_ < std::chrono::milliseconds(200)) return;
  lastFlightSample_ = now;
  if (flightSamples_.size() < 100000) flightSamples_.push_back(activeTasks_.size());
}

FlightFigures HttpDownloader::Flight() {
  FlightFigures figures;
  const auto now = std::chrono::steady_clock::now();
  figures.mostTransfers = mostRunning_;
  if (!flightSamples_.empty()) {
    std::vector<std::size_t> sorted = flightSamples_;
    std::nth_element(sorted.begin(),
                     sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2), sorted.end());
    figures.settledTransfers = sorted[sorted.size() / 2];
  }
  figures.bytesPerSecond = flight_.Rate(now);
  figures.firstByte = flight_.FirstByteTime();
  figures.targetBytes = flight_.TargetBytes(now);
  return figures;
}

}  // namespace transfer
