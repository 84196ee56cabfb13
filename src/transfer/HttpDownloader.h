// HttpDownloader: the process-wide transfer engine. Requests into memory on the multi handle
// (and a blocking form for tools), blocking JSON posts, and segmented, resumable, MD5-checked file
// downloads over up to five parallel transfers multiplexed on HTTP/2.
//
// Threads: everything runs on the worker thread (the 2 ms tick calls Pump; the states call
// the rest), except `running`, which the UI thread clears at exit. No locks.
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
#include "transfer/MemoryRequest.h"
#include "transfer/RecordWriter.h"
#include "transfer/RequestSetup.h"
#include "transfer/ResumeFile.h"
#include "util/SteadyClock.h"

namespace transfer {

struct FileRecord;

// (user data, result code, server path, error text). Result codes of a file download:
//   0  the file is in place and its MD5 matches (or it was present already)
//  -1  no base address, or a segment ended incomplete on every attempt
//  -2  the local file could not be opened, or no transfer could be started
//  -3  the transfer failed or the server answered an error status on every attempt
//  -4  the file arrived with another MD5 on every attempt
//  kResultSizeMismatch: the server has another size for the file (see below)
//  kResultDiskFull: the local file cannot take its bytes (see below)
using FileResultCallback =
    std::function<void(std::uint32_t, int, const std::string&, const std::string&)>;
// (user data, bytes per second)
using SpeedCallback = std::function<void(std::uint32_t, double)>;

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
};

// Which of the user's two speed limits the running batch obeys. The states pass it with
// CancelAll when a batch starts, and the settings with SetSpeedLimit.
enum class LimitMode : int {
  kGameFiles = 0,    // game and launcher files: the download limit
  kPreDownload = 1,  // the next version's files, fetched ahead: the pre-download limit
};

// The server answered a range request with 416, or with a Content-Range whose total is not
// the size the file is expected to have. Retrying cannot help: the file fails at once, and its
// other segments are dropped.
inline constexpr int kResultSizeMismatch = -5;

// Writing (or creating) the local file failed because its disk is full, over quota or
// read-only. No attempt can help and none is counted: the file ends at once with its resume
// record at the bytes written, and every other file of the batch ends with it (silently, their
// records kept), since they write to the same folders. The text is "disk full:" or "read-only:"
// followed by the errno and the local path.
inline constexpr int kResultDiskFull = -6;
// Whether a failed write's errno means kResultDiskFull.
bool IsDiskFullErrno(int error);

// The largest answer a request into memory takes; a larger one fails the attempt. Maps are the
// largest answers: one of 200,000 files with long names is about 30 MB.
inline constexpr std::int64_t kMaxMemoryAnswer = 64 << 20;

inline constexpr std::int64_t kSegmentSize = 33554432;  // 32 MiB
inline constexpr std::size_t kMaxActive = 5;

class HttpDownloader {
 public:
  static HttpDownloader& Instance();
  // Replaces the process-wide object by a fresh one. Tests only, on the thread that uses it.
  static void ResetForTesting();

  HttpDownloader();
  HttpDownloader(const HttpDownloader&) = delete;
  HttpDownloader& operator=(const HttpDownloader&) = delete;
  ~HttpDownloader();

  void InitializeDownloader(const DownloaderSettings& settings, DownloaderHooks hooks);
  void ShutdownDownloader();

  // A request into memory to activeBaseUrls as they are now. It runs on the multi handle beside
  // the file transfers, so the worker goes on pumping while a server is silent. Its callback
  // comes from a later Pump, never from within this call (not even when activeBaseUrls is
  // empty: -1). Attempts, time limits, stall rule, retry reports and results are those of
  // DownloadMemory. Shut-down drops it without a callback.
  MemoryRequestId RequestMemory(const std::string& path, const std::string& body,
                                MemoryResultCallback callback, std::uint32_t userData);
  // Drops a request that has not been delivered: its callback never comes. Other ids are
  // ignored.
  void CancelMemoryRequest(MemoryRequestId id);
  // Requests into memory not yet delivered.
  std::size_t MemoryRequestCount() const { return memoryRequests_.size() + memoryAnswers_.size(); }
  // Blocking, for a one-shot answer outside the worker's loop (tools, launcher-cli status):
  // nothing else is pumped meanwhile. False only when activeBaseUrls is empty; the outcome
  // goes to the callback.
  bool DownloadMemory(const std::string& path, const std::string& body,
                      const MemoryResultCallback& callback, std::uint32_t userData);
  // A JSON post of `body` to the tracking endpoint on the multi handle: tried once, `limit`
  // bounding it (connect included). Its answer goes to postResponse and its outcome to
  // `callback` (may be empty) from a later Pump; shut-down drops it without a callback.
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

  void DownloadFile(const std::string& path, const std::string& localPath, const std::string& md5,
                    std::int64_t fileSize, FileResultCallback result, SpeedCallback speed,
                    std::uint32_t userData, int firstAttempt = 0, int firstBaseIndex = 0);
  void Pump();
  // Ends every task (resume records and partial files stay); `mode` picks the speed limit of
  // the batch that follows.
  void CancelAll(LimitMode mode);
  void TogglePause();
  // A limit changed in the settings. Takes effect on the running transfers when `mode` is
  // the current limit mode.
  void SetSpeedLimit(LimitMode mode, bool enabled, int kiloBytesPerSecond);
  void ApplySpeedLimit(LimitMode mode);
  void AddSpeedSample(double bytesPerSecond);
  void ResetSpeedStats();
  void ReportSpeedStep(const std::string& step);
  void ReportSpeedDetail(const std::string& actionId);
  // The digest of the first `size` bytes of the file at `path`, computed by the digest stage's
  // threads while the caller goes on; it polls the job's Done. Nothing is fetched or deleted.
  // Worker thread; the job must go before the downloader does.
  DigestJob DigestOfFile(const std::string& path, std::int64_t size);

  // The per-transfer limit in bytes per second for the current mode; 0: none.
  std::int64_t TransferLimit() const;

  std::atomic<bool> running{true};
  // Worker thread writes; the windows read it (the pre-download panel shows and reports it).
  std::atomic<bool> paused{false};
  int maxAttemptsPerBase = 3;
  long transferTimeoutSeconds = 240;  // total time one segment transfer may take
  LimitMode limitMode = LimitMode::kGameFiles;
  std::vector<std::string> gateBaseUrls;
  std::vector<std::string> downloadBaseUrls;
  std::vector<std::string> activeBaseUrls;
  std::string trackUrl;
  std::string postResponse;
  std::deque<std::string> telemetryQueue;

  std::int64_t totalBytes = 0;
  std::int64_t doneBytes = 0;
  std::int64_t currentSpeed = 0;
  std::int64_t minSpeed = 100000000000LL;
  std::int64_t maxSpeed = 0;
  std::string minSpeedFile;
  std::string currentFile;
  std::int64_t doneAtLastSample = 0;
  std::deque<double> speedSamples;
  // When progress and speed were last reported, and when the current Pump began. Steady
  // time, which does not wrap: a millisecond tick of 31 bits wraps after 24.8 days of uptime,
  // and periods compared across that moment would never end.
  util::SteadyClock::TimePoint lastProgressTick{};
  util::SteadyClock::TimePoint lastSpeedTick{};
  util::SteadyClock::TimePoint nowTick{};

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
  std::size_t PendingCount() const { return pendingTasks_.size(); }
  bool Idle() const {
    return activeTasks_.empty() && pendingTasks_.empty() && verifying_.empty() &&
           localChecks_.empty();
  }

 private:
  struct Task;
  // The base addresses a file is queued with: activeBaseUrls at that moment, shared by its
  // segment tasks and never changed, so a later switch of activeBaseUrls (the ready state's
  // periodic check points it at the gate) leaves waiting and retried segments alone.
  using BaseList = std::shared_ptr<const std::vector<std::string>>;
  friend struct TaskCallbacks;

  void QueueTask(FileRecord& file, std::int32_t index, std::int64_t next, std::int64_t last,
                 const std::string& path, const FileResultCallback& result,
                 const SpeedCallback& speed, std::uint32_t userData, int attempt, int baseIndex,
                 const BaseList& bases);
  // Queues the next segment of a file planned piecemeal, right behind the one just taken.
  SegmentRecord PlanNextSegment(FileRecord& file);
  // A whole-file answer of 200 reached `task`: it serves the file from its complete prefix
  // on, and the file's other segments go (the running ones after the round, see PumpRound).
  void ServeWholeFile(Task& task);
  // The server has another size for the file: it fails at once, its other segments dropped.
  void FailFile(std::unique_ptr<Task> task, const std::string& text);
  // The disk of `task`'s file cannot take more: it fails with kResultDiskFull, every other
  // task ends with its resume record kept.
  void FailOnFullDisk(std::unique_ptr<Task> task);
  // Ends every running and queued task, their positions saved to their resume records; no
  // result is reported. Files being verified go on.
  void EndTransfers();
  // Drops the file's segments other than `keep`; running ones only outside libcurl callbacks.
  void DropQueuedSegments(const FileRecord& file, const Task* keep);
  void DropRunningSegments(const FileRecord& file, const Task* keep);
  bool StartTask(Task& task, std::string& error);
  void RefillHandlePool();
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
  void FinishTask(std::unique_ptr<Task> task, int code, const std::string& text, bool notify);
  // Queues the resume record of the task's file with the positions of its running segments,
  // to be written once the bytes written so far are synced.
  void SaveResumeRecord(Task& task);
  // Brings the file's record in memory up to its running segments; false: nothing to record.
  bool NoteSegments(Task& task);
  void AddProgress(std::int64_t bytes);
  BaseList CurrentBases();
  void QueueFile(const std::string& path, const std::string& localPath, const std::string& md5,
                 std::int64_t fileSize, const FileResultCallback& result,
                 const SpeedCallback& speed, std::uint32_t userData, int firstAttempt,
                 int firstBaseIndex, const BaseList& bases);
  // A file of size 0: checked and created here, without a transfer.
  void QueueEmptyFile(const std::string& path, const std::string& localPath, const std::string& md5,
                      const FileResultCallback& result, std::uint32_t userData);
  // Counts one attempt; true while base addresses remain.
  bool CountAttempt(Task& task) const;
  void Retry(std::unique_ptr<Task> task, int code, const std::string& text);
  // Tells the owner that `task` goes again after a failure (CountAttempt moved it on).
  void ReportRetry(const Task& task, const std::string& reason);
  // Takes `size` bytes from the transfer's bucket; false: it is ahead of the limit and waits.
  bool TakeTokens(Task& task, size_t size);
  void PaceTransfers();
  std::unique_ptr<Task> TakeActive(CURL* handle);
  // Ends the running transfers that share an HTTP/2 connection and queues them first, to go on
  // from their next byte on connections of their own.
  void MoveToOwnConnections();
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

  size_t Write(Task& task, const char* data, size_t size);
  int Progress(Task& task);

  // Waits for the digest of a finished file, which the digest stage completes on another
  // thread, so the transfers go on meanwhile; Pump takes the answers.
  void VerifyInBackground(std::unique_ptr<Task> task);
  void CollectVerifications();
  // The body of Pump.
  void PumpOnce();
  // One round of the multi interface; returns how many transfers ended.
  int PumpRound(int pollMs);
  void StartPending();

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
  BaseList bases_;  // the last list handed out by CurrentBases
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
  MemoryRequestId nextMemoryId_ = 1;
  std::chrono::steady_clock::time_point lastPumpEnd_{};
  std::chrono::milliseconds longestPumpGap_{0};
  bool downloadLimit_ = false;
  int downloadSpeed_ = 4096;
  bool predlcLimit_ = false;
  int predlcSpeed_ = 4096;
  DownloaderHooks hooks_;
};

// The error text of an attempt that stalled: "stalled 30 s," and the answer's status.
std::string StallText(std::chrono::milliseconds stallTime, long status);

// `base` and `path` with exactly one '/' between them; the path alone for an empty base.
std::string JoinUrl(const std::string& base, const std::string& path);

// The built-in gate and tracking addresses of this build.
const char* BuiltInGateUrl();
const char* BuiltInTrackUrl();

}  // namespace transfer
