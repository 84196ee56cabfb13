// HttpDownloader: the process-wide transfer engine. Requests into memory on the multi handle
// (and a blocking form for tools), blocking JSON posts, and segmented, resumable, MD5-checked file
// downloads: as many transfers as fill the link (FlightControl), as streams of one HTTP/2
// connection where the server multiplexes.
//
// Callers hand it values (FileRequest, the base list of a request into memory) and get values
// back (FileResult, TransferProgress); it keeps no field a caller writes.
//
// Threads: everything runs on the worker thread (the 2 ms tick calls Pump; the states call
// the rest), except Stop, which the UI thread calls at exit, and Running and Paused, which any
// thread may read. No locks.
#pragma once

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "transfer/DigestStage.h"
#include "transfer/FileRequest.h"
#include "transfer/FlightControl.h"
#include "transfer/MemoryRequest.h"
#include "transfer/RecordWriter.h"
#include "transfer/RequestSetup.h"
#include "transfer/ResumeFile.h"
#include "util/SteadyClock.h"

namespace transfer {

struct FileRecord;

// Where the engine's news goes: the UI (progress, speed, pause) and telemetry. The owner
// connects them; the engine knows no message numbers. Called on the worker thread.
struct DownloaderHooks {
  // Bytes of the current run: all of them, and those done.
  std::function<void(std::int64_t totalBytes, std::int64_t doneBytes)> onProgress;
  // Seconds left at the current speed, and that speed in bytes per second.
  std::function<void(std::int64_t secondsLeft, std::int64_t bytesPerSecond)> onSpeed;
  // The transfers were paused (true) or resumed (false).
  std::function<void(bool paused)> onPaused;
  // A file's transfer, or a request into memory, failed and goes again: `attempt` of
  // `attempts` on its current base address, and why the last one failed (server text: the
  // front end cuts and cleans it).
  std::function<void(const std::string& path, int attempt, int attempts, const std::string& reason)>
      onRetry;
  // ReportLauncherStep(printInfo "", speed, size, actionType = step, step "", sendNow true)
  std::function<void(const std::string& step, const std::string& speed, const std::string& size)>
      reportStep;
  // ReportLauncherDetail(action id, speed, size, time)
  std::function<void(const std::string& actionId, const std::string& speed, const std::string& size,
                     const std::string& time)>
      reportDetail;
};

struct DownloaderSettings {
  std::vector<std::string> gateUrls;  // empty: the built-in gate twice
  std::string trackUrl;               // empty: the built-in tracking address
  std::string caFile;                 // trusted authorities; empty: the system's store
  bool downloadLimit = false;         // game and launcher files
  int downloadSpeed = 4096;           // KB/s
  bool predlcLimit = false;           // pre-download
  int predlcSpeed = 4096;             // KB/s
  // A transfer or request that brings less than kStallFloorBytes in this time has stalled:
  // the attempt fails and the next one starts. The total time limits stay the upper bounds.
  std::chrono::milliseconds stallTime{30000};
  // The `Proxy` setting: every request goes through it (empty: no proxy at all); nullopt: the
  // standard proxy variables decide.
  std::optional<std::string> proxy;
  int attemptsPerBase = 3;                    // attempts of a file or request on each base address
  std::chrono::seconds transferTimeout{240};  // the total time one segment transfer may take
};

// What the current batch has come to, for the windows and the telemetry.
struct TransferProgress {
  std::int64_t totalBytes = 0;                // of every file queued since the batch began
  std::int64_t doneBytes = 0;                 // received or found present; never below 0
  std::int64_t bytesPerSecond = 0;            // the speed last computed; 0 before the first
  std::int64_t lowestSpeed = 100000000000LL;  // slowest and fastest speed computed, bytes/s
  std::int64_t highestSpeed = 0;
  std::string lowestSpeedFile;  // the file that reported last when the slowest was taken
};

// The largest answer a request into memory takes; a larger one fails the attempt. Maps are the
// largest answers: one of 200,000 files with long names is about 30 MB.
inline constexpr std::int64_t kMaxMemoryAnswer = 64 << 20;

inline constexpr std::int64_t kSegmentSize = 33554432;  // 32 MiB

// How the transfers followed the link, for benchmarks and tests.
struct FlightFigures {
  std::size_t mostTransfers = 0;           // running at once, at most, since the engine began
  std::size_t settledTransfers = 0;        // the median running while work waited in the queue
  double bytesPerSecond = 0;               // the rate the engine goes by
  std::chrono::microseconds firstByte{0};  // the shortest time from a request to its first byte
  std::int64_t targetBytes = 0;            // bytes it keeps in flight now
};

class HttpDownloader {
 public:
  static HttpDownloader& Instance();
  // Replaces the process-wide object by a fresh one. Tests only, on the thread that uses it.
  static void ResetForTesting();

  HttpDownloader();
  HttpDownloader(const HttpDownloader&) = delete;
  HttpDownloader& operator=(const HttpDownloader&) = delete;
  ~HttpDownloader();

  // Every setting goes in here (and a changed speed limit through SetSpeedLimit). Worker
  // thread, while no download runs.
  void InitializeDownloader(const DownloaderSettings& settings, DownloaderHooks hooks);
  void ShutdownDownloader();

  // A request into memory to `bases`. It runs on the multi handle beside the file transfers,
  // so the worker goes on pumping while a server is silent. Its callback comes from a later
  // Pump, never from within this call (not even when `bases` is empty: -1). Attempts, time
  // limits, stall rule, retry reports and results are those of DownloadMemory. Shut-down drops
  // it without a callback.
  // Inside a request's callback (delivered from Pump): the base address its answer came from,
  // so that what belongs to the answer (a map's signature) is asked there first. Empty
  // elsewhere.
  std::string AnsweringBase() const { return answering_ ? answering_->base() : std::string(); }
  // `tries`: kFirstOnly asks the first base once and reports no retry.
  MemoryRequestId RequestMemory(const std::vector<std::string>& bases, const std::string& path,
                                const std::string& body, MemoryResultCallback callback,
                                std::uint32_t userData, MemoryTries tries = MemoryTries::kEvery);
  // Drops a request that has not been delivered: its callback never comes. Other ids are
  // ignored.
  void CancelMemoryRequest(MemoryRequestId id);
  // Requests into memory not yet delivered.
  std::size_t MemoryRequestCount() const { return memoryRequests_.size() + memoryAnswers_.size(); }
  // Blocking, for a one-shot answer outside the worker's loop (tools, launcher-cli status):
  // nothing else is pumped meanwhile. False only when `bases` is empty; the outcome goes to
  // the callback.
  bool DownloadMemory(const std::vector<std::string>& bases, const std::string& path,
                      const std::string& body, const MemoryResultCallback& callback,
                      std::uint32_t userData);
  // A JSON post of `body` to the tracking endpoint on the multi handle: tried once, `limit`
  // bounding it (connect included). Its outcome goes to `callback` (may be empty) from a later
  // Pump; shut-down drops it without a callback.
  MemoryRequestId RequestPostJson(
      const std::string& body, MemoryResultCallback callback,
      std::chrono::milliseconds limit = std::chrono::milliseconds(6000));
  // Posts made with RequestPostJson that have not ended (or whose end waits for Pump).
  std::size_t PostsInFlight() const;
  // Blocking JSON post to the tracking endpoint, for callers outside the worker's loop; the
  // outcome is not reported.
  // `limit` bounds the whole post (connect included); 6 s unless a caller has less time.
  void PostJson(const std::string& body,
                std::chrono::milliseconds limit = std::chrono::milliseconds(6000));
  // The gate's base addresses of the settings (the built-in gate twice where they name none).
  const std::vector<std::string>& GateBases() const { return gateBases_; }

  // Queues a file; its outcome comes to `request.done`. Its size counts in the batch's total.
  void DownloadFile(FileRequest request);
  void Pump();
  // Ends every task (resume records and partial files stay) and begins a new batch: its
  // totals and speed figures start from zero.
  void CancelAll();
  void TogglePause();
  // A limit changed in the settings. Takes effect on the running transfers of that mode.
  void SetSpeedLimit(LimitMode mode, bool enabled, int kiloBytesPerSecond);
  void ResetSpeedStats();
  void ReportSpeedStep(const std::string& step);
  void ReportSpeedDetail(const std::string& actionId);
  // The digest of the first `size` bytes of the file at `path`, computed by the digest stage's
  // threads while the caller goes on; it polls the job's Done. Nothing is fetched or deleted.
  // Worker thread; the job must go before the downloader does.
  DigestJob DigestOfFile(const std::string& path, std::int64_t size);

  // The limit in bytes per second of `mode`, for all its transfers together; 0: none.
  std::int64_t TransferLimit(LimitMode mode) const;
  // Worker thread: the current batch's totals and speed figures.
  TransferProgress Progress() const;

  // False once the process shuts down: every transfer and request is abandoned. Any thread.
  bool Running() const { return running_.load(); }
  // What long work on the worker watches to give up at exit (the flag Running reads).
  const std::atomic<bool>& RunningFlag() const { return running_; }
  // The process shuts down: called by the UI thread at exit, before the worker stops.
  void Stop() { running_ = false; }
  // The player paused the transfers. Written on the worker thread; the windows read it (the
  // pre-download panel shows and reports it).
  bool Paused() const { return paused_.load(); }

  // Puts `clock` in the place of the steady clock for the engine's periods (progress, speed,
  // resume records); nullptr restores the steady clock. Tests only, while no download runs.
  void SetClockForTesting(const util::SteadyClock* clock) {
    clock_ = clock ? clock : &util::SteadyClock::System();
  }

  // Replaces the sync that precedes each resume record (on the record thread); tests watch
  // the order of syncs and records through it. Call while no download runs.
  void SetSyncForTesting(RecordWriter::Sync sync) { records_.SetSync(std::move(sync)); }
  // Replaces the pool of the digest stage. Call while no download runs.
  void SetDigestPoolForTesting(const DigestPoolSize& size);

  // Test and benchmark figures.
  // The longest time the worker spent outside Pump (from the end of one call to the start of
  // the next) since the last reset: how long the transfers were left unserved.
  std::chrono::milliseconds LongestPumpGap() const { return longestPumpGap_; }
  void ResetPumpGap() {
    longestPumpGap_ = std::chrono::milliseconds(0);
    lastPumpEnd_ = {};
  }
  std::size_t ActiveCount() const { return activeTasks_.size(); }
  FlightFigures Flight();
  std::size_t PendingCount() const { return pendingTasks_.size(); }
  bool Idle() const {
    return activeTasks_.empty() && pendingTasks_.empty() && verifying_.empty() &&
           localChecks_.empty();
  }

 private:
  struct Task;
  friend struct TaskCallbacks;

  // Queues a segment of `file`, with the file's path, base list, limit and completion.
  void QueueTask(FileRecord& file, std::int32_t index, std::int64_t next, std::int64_t last,
                 int attempt, int baseIndex);
  // Queues the next segment of a file planned piecemeal, right behind the one just taken.
  SegmentRecord PlanNextSegment(FileRecord& file);
  // A whole-file answer of 200 reached `task`: it serves the file from its complete prefix
  // on, and the file's other segments go (the running ones after the round, see PumpRound).
  void ServeWholeFile(Task& task);
  // The server has another size for the file: it fails at once, its other segments dropped.
  void FailFile(std::unique_ptr<Task> task, const std::string& text);
  // The disk of `task`'s file cannot take more: it fails with kDiskFull, every other
  // task ends with its resume record kept.
  void FailOnFullDisk(std::unique_ptr<Task> task);
  // Ends every running and queued task, their positions saved to their resume records; no
  // result is reported. Files being verified go on.
  void EndTransfers();
  // Drops the file's segments other than `keep`; running ones only outside libcurl callbacks.
  void DropQueuedSegments(const FileRecord& file, const Task* keep);
  void DropRunningSegments(const FileRecord& file, const Task* keep);
  bool StartTask(Task& task, std::string& error);
  // The multi handle, made once: every request and transfer of the process runs on it.
  void MakeMulti();
  void RefillHandlePool();
  // The first answer of a transfer: what its server speaks, and how far away it is.
  void NoteFirstAnswer(Task& task, long version);
  // Bytes the running transfers have asked for and not received, each counted up to
  // FlightControl::kStreamShare.
  std::int64_t BytesInFlight() const;
  // Transfers running to `base`.
  std::size_t RunningTo(const std::string& base) const;
  // A sample of the transfers running, for Flight.
  void SampleFlight();
  // One connection to a server while its stream limit is being learnt, six otherwise.
  void FollowStreamLimits();
  void TransferDone(CURL* handle, CURLcode result);
  // What the end of a segment that arrived whole means for its file.
  enum class SegmentOutcome : int {
    kIncomplete = -1,       // the transfer ended before the segment was complete: retried
    kOtherSegmentsRun = 0,  // the segment is in; other segments of the file still run
    kVerified = 1,          // the file is complete and its MD5 matches
    kVerifyLater = 2,       // the file is complete; its MD5 is checked on another thread
    kMd5Mismatch = -2,      // the file is complete with another MD5 and was deleted
  };
  SegmentOutcome SegmentFinished(Task& task);
  void RestartAfterMd5Mismatch(std::unique_ptr<Task> task);
  // Hands the file's result to its completion when `notify` is true (never for kCancelled).
  void FinishTask(std::unique_ptr<Task> task, FileOutcome outcome, const std::string& text,
                  bool notify, int systemError = 0);
  // Queues the resume record of the task's file with the positions of its running segments,
  // to be written once the bytes written so far are synced.
  void SaveResumeRecord(Task& task);
  // Brings the file's record in memory up to its running segments; false: nothing to record.
  bool NoteSegments(Task& task);
  void AddProgress(std::int64_t bytes);
  // Every second: the rate of the bytes received, averaged over the last seconds, goes to
  // onSpeed and into the batch's speed figures.
  void SampleSpeed();
  // DownloadFile, and a file queued again after a failed check, from its attempt so far.
  void QueueFile(const FileRequest& request, int firstAttempt, int firstBaseIndex);
  // A file of size 0: checked and created here, without a transfer.
  void QueueEmptyFile(const FileRequest& request);
  // Counts one attempt; true while base addresses remain.
  bool CountAttempt(Task& task) const;
  void Retry(std::unique_ptr<Task> task, FileOutcome outcome, const std::string& text);
  // Tells the owner that `task` goes again after a failure (CountAttempt moved it on).
  void ReportRetry(const Task& task, const std::string& reason);
  // The budget of a limit: bytes the transfers of its mode may still take, refilled at the
  // limit. One for all of them, so the limit holds as their total however many run.
  struct Budget {
    double tokens = 0;
    std::chrono::steady_clock::time_point refilled{};
  };
  Budget& BudgetOf(LimitMode mode) { return budgets_[mode == LimitMode::kPreDownload ? 1 : 0]; }
  // Refills the budget of `mode`; true when a transfer may take from it.
  bool BudgetReady(LimitMode mode);
  // Ends the running transfers (of `mode` only, unless nullopt) and queues them first, to go on
  // from where they stand; not an attempt. Their records are saved first.
  void RequeueRunning(std::optional<LimitMode> mode);
  // Takes `size` bytes from the budget of the transfer's limit; false: it is ahead of the
  // limit and waits.
  bool TakeTokens(Task& task, size_t size);
  void PaceTransfers();
  std::unique_ptr<Task> TakeActive(CURL* handle);
  MemoryRequestRules MemoryRules() const;
  // Starts the first attempt of `request` on the multi handle, or queues its answer.
  MemoryRequestId StartMemoryRequest(std::unique_ptr<MemoryRequest> request);
  // A transfer of the multi handle ended: true when it was a request into memory's, which
  // then goes again or waits for delivery.
  bool MemoryTransferDone(CURL* handle, CURLcode result);
  // Hands the ended requests into memory to their callbacks (from Pump, outside libcurl).
  void DeliverMemoryAnswers();
  // Shut-down: every request into memory goes without a callback.
  void CancelMemoryRequests();
  CURL* NewRequestHandle();
  void ReleaseRequestHandle(CURL* handle);

  // A limit of `mode` changed: its budget starts from the new rate.
  void ApplySpeedLimit(LimitMode mode);
  size_t Write(Task& task, const char* data, size_t size);
  // libcurl's progress callback of a transfer: the stall clock and the speed sample.
  int WatchTransfer(Task& task);

  // Waits for the digest of a finished file, which the digest stage completes on another
  // thread, so the transfers go on meanwhile; Pump takes the answers.
  void VerifyInBackground(std::unique_ptr<Task> task);
  void CollectVerifications();
  // The body of Pump.
  void PumpOnce();
  // One round of the multi interface; returns how many transfers ended.
  int PumpRound(int pollMs);
  // Starts what the link and the servers take from the queue (StartQueued), then follows what
  // was learnt or started with the connections per server (FollowStreamLimits).
  void StartPending();
  void StartQueued();

  // The digest stage and its pool, made with the first file that is checked. Transfers it
  // holds back for lack of buffers go on here once half the pool is free again.
  DigestStage& Digests();
  void ResumeDigestWaits();

  CURLM* multi_ = nullptr;
  DigestPoolSize digestPool_;
  // Declared before every record that holds a job of it: it outlives them.
  std::unique_ptr<DigestStage> digests_;
  // Every file with queued, running or verifying segments, by the address of its record.
  // Declared before the task lists: a task gives its file back when it is destroyed.
  std::map<const FileRecord*, std::unique_ptr<FileRecord>> files_;
  struct Verification;
  std::vector<std::unique_ptr<Verification>> verifying_;
  // Files found complete without a record: they count once the stage has checked their digest,
  // and are fetched afresh where it differs.
  struct LocalCheck;
  std::vector<std::unique_ptr<LocalCheck>> localChecks_;
  bool fetchFound_ = false;  // QueueFile fetches a file found in place without checking it
  void CollectLocalChecks();
  // Where the segments of a file in several segments stand, and the digest of its prefix.
  void TrackSegments(FileRecord& file, const std::vector<SegmentRecord>& open);
  FileRecord& NewFile(const std::string& localPath, const std::string& md5, std::int64_t fileSize);
  // A task of `file` ended; the last one drops the file's record.
  void ReleaseFile(FileRecord& file);
  const util::SteadyClock* clock_ = &util::SteadyClock::System();
  RequestSetup setup_;  // the options every request shares
  std::chrono::milliseconds stallTime_{30000};
  // Every resume record written or removed while files download goes through it, in order.
  RecordWriter records_;
  std::deque<std::unique_ptr<Task>> pendingTasks_;
  std::vector<std::unique_ptr<Task>> activeTasks_;
  std::vector<CURL*> handlePool_;
  std::vector<CURL*> requestHandles_;
  // Requests into memory: running on the multi handle, ended and waiting for Pump to deliver
  // them, and being delivered (a callback may cancel one still in the list).
  std::vector<std::unique_ptr<MemoryRequest>> memoryRequests_;
  std::vector<std::unique_ptr<MemoryRequest>> memoryAnswers_;
  std::vector<std::unique_ptr<MemoryRequest>> delivering_;
  const MemoryRequest* answering_ = nullptr;  // the request whose callback runs now
  MemoryRequestId nextMemoryId_ = 1;
  std::chrono::steady_clock::time_point lastPumpEnd_{};
  std::chrono::milliseconds longestPumpGap_{0};
  bool downloadLimit_ = false;
  int downloadSpeed_ = 4096;
  bool predlcLimit_ = false;
  int predlcSpeed_ = 4096;
  int attemptsPerBase_ = 3;
  std::chrono::seconds transferTimeout_{240};
  std::vector<std::string> gateBases_;
  std::string trackUrl_;
  std::string postAnswer_;  // the tracker's answer, read and dropped
  DownloaderHooks hooks_;

  std::atomic<bool> running_{true};
  std::atomic<bool> paused_{false};
  // The batch: its totals, its speed figures and the latest speed samples (at most 60).
  std::int64_t totalBytes_ = 0;
  std::int64_t doneBytes_ = 0;
  std::int64_t currentSpeed_ = 0;
  std::int64_t minSpeed_ = 100000000000LL;
  std::int64_t maxSpeed_ = 0;
  std::string minSpeedFile_;
  std::int64_t doneAtLastSample_ = 0;
  std::deque<double> speedSamples_;  // bytes per second of the last seconds
  std::int64_t received_ = 0;        // file bytes received by the transfers, ever
  std::int64_t receivedAtLastSpeed_ = 0;
  bool speedRestart_ = false;  // the speed figures start again at the next Pump
  std::string lastFile_;       // the file whose transfer ended last
  Budget budgets_[2];          // of the game's files and of the pre-download
  FlightControl flight_;
  long hostConnections_ = static_cast<long>(kHttp1Transfers);
  bool followLimits_ = false;  // a server's protocol or stream limit was learnt
  std::size_t mostRunning_ = 0;
  std::vector<std::size_t> flightSamples_;
  std::chrono::steady_clock::time_point lastFlightSample_{};
  // Any transfer waits for its budget: on HTTP/2 the whole connection waits with it.
  bool budgetWait_ = false;
  // When progress and speed were last reported, and when the current Pump began. Steady
  // time, which does not wrap: a millisecond tick of 31 bits wraps after 24.8 days of uptime,
  // and periods compared across that moment would never end.
  util::SteadyClock::TimePoint lastProgressTick_{};
  util::SteadyClock::TimePoint lastSpeedTick_{};
  util::SteadyClock::TimePoint nowTick_{};
};

// Bytes one transfer asks for under a limit of `limit` bytes per second.
std::int64_t LimitedRequestBytes(std::int64_t limit);

// The error text of an attempt that stalled: "stalled 30 s," and the answer's status.
std::string StallText(std::chrono::milliseconds stallTime, long status);

// `base` and `path` with exactly one '/' between them; the path alone for an empty base.
std::string JoinUrl(const std::string& base, const std::string& path);

// The built-in gate and tracking addresses of this build.
const char* BuiltInGateUrl();
const char* BuiltInTrackUrl();

}  // namespace transfer
