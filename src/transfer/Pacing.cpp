// HttpDownloader: the speed limit (one budget of bytes for all transfers of a limit), pause,
// and what the engine reports: progress, speed samples and the telemetry of speed figures.
//
// Under a limit each transfer asks the server for one share of the budget (LimitedRequestBytes)
// and takes it when it starts; the next waits in the queue until the budget has refilled, so
// nothing is paused and the transfers keep their connection. Only an answer of 200 (a server
// that ignores the range and sends the whole file) is paced in its writes: one ahead of the
// budget pauses (its write callback refuses the bytes) until PaceTransfers finds the budget
// refilled. Over HTTP/2 libcurl then stops reading that stream's connection, so the streams on it
// wait together (the stall clock knows, budgetWait_).
#include <algorithm>
#include <chrono>
#include <optional>
#include <vector>

#include "transfer/DownloadTask.h"
#include "transfer/HttpDownloader.h"
#include "util/PathText.h"

namespace transfer {

namespace {

// The budget may gather this much of its rate (bytes per second times seconds): a quarter
// second, one request's share, so the rate holds over windows of about a second, and a worker
// late for a moment (a busy machine) does not lose what the limit allowed meanwhile.
constexpr double kBurstSeconds = 0.25;
// Bytes in the speed figures' average: of the last seconds.
constexpr std::size_t kSpeedSeconds = 5;
// Progress and speed reach the window at most this often.
constexpr std::chrono::seconds kReportPeriod{1};

void Refill(double& tokens, std::chrono::steady_clock::time_point& refilled, std::int64_t limit) {
  const auto now = std::chrono::steady_clock::now();
  const double seconds = std::chrono::duration<double>(now - refilled).count();
  refilled = now;
  tokens = std::min(tokens + seconds * static_cast<double>(limit),
                    std::max(1.0, static_cast<double>(limit) * kBurstSeconds));
}

}  // namespace

std::int64_t HttpDownloader::TransferLimit(LimitMode mode) const {
  const bool preDownload = mode == LimitMode::kPreDownload;
  const bool enabled = preDownload ? predlcLimit_ : downloadLimit_;
  const int value = preDownload ? predlcSpeed_ : downloadSpeed_;
  // The setting is in KB/s of 1020 bytes (as the limit has always been counted).
  return enabled && value > 0 ? static_cast<std::int64_t>(value) * 1020 : 0;
}

std::int64_t LimitedRequestBytes(std::int64_t limit) {
  // A quarter second of the limit: the rate holds over windows of about that length, and a
  // fast limit takes few requests.
  return std::clamp<std::int64_t>(limit / 4, 16 << 10, kSegmentSize);
}

bool HttpDownloader::BudgetReady(LimitMode mode) {
  Budget& budget = BudgetOf(mode);
  const std::int64_t limit = TransferLimit(mode);
  Refill(budget.tokens, budget.refilled, limit);
  // A debt is at most one share of the limit as it is now.
  budget.tokens = std::max(budget.tokens, -static_cast<double>(LimitedRequestBytes(limit)));
  return budget.tokens > 0;
}

void HttpDownloader::RequeueRunning(std::optional<LimitMode> mode) {
  std::vector<CURL*> handles;
  for (const auto& task : activeTasks_) {
    if ((mode && task->limit != *mode) || task->Finished()) continue;
    SaveResumeRecord(*task);  // while the file's other segments still run: it names them all
    handles.push_back(task->handle);
  }
  std::vector<std::unique_ptr<Task>> ended;
  for (CURL* handle : handles) {
    std::unique_ptr<Task> task = TakeActive(handle);
    task->CloseFile();
    ended.push_back(std::move(task));
  }
  // They go first, in the order they ran.
  for (auto it = ended.rbegin(); it != ended.rend(); ++it) pendingTasks_.push_front(std::move(*it));
}

bool HttpDownloader::TakeTokens(Task& task, size_t size) {
  const std::int64_t limit = TransferLimit(task.limit);
  if (limit <= 0 || !task.pacedInWrite) return true;
  Budget& budget = BudgetOf(task.limit);
  Refill(budget.tokens, budget.refilled, limit);
  if (budget.tokens <= 0) {
    task.pacedPause = true;
    budgetWait_ = true;
    return false;
  }
  budget.tokens -= static_cast<double>(size);
  return true;
}

void HttpDownloader::PaceTransfers() {
  budgetWait_ = false;
  for (auto& task : activeTasks_) {
    if (!task->pacedPause || task->digestPause) continue;
    const std::int64_t limit = TransferLimit(task->limit);
    if (limit > 0) {
      Budget& budget = BudgetOf(task->limit);
      Refill(budget.tokens, budget.refilled, limit);
      if (budget.tokens <= 0) {
        budgetWait_ = true;
        continue;
      }
    }
    task->pacedPause = false;
    task->stall.Restart(task->received, StallClock::Clock::now());
    if (!paused_) curl_easy_pause(task->handle, CURLPAUSE_CONT);
  }
}

int HttpDownloader::WatchTransfer(Task& task) {
  if (!task.active) return 0;
  const auto now = StallClock::Clock::now();
  // Paused on purpose, a transfer is not stalled: its window starts again. So is a stream that
  // waits while another waits for the budget: on HTTP/2 they share the connection that waits.
  // And one whose request has not gone out yet: it waits in libcurl for a connection or a
  // stream, and its window starts when it is sent.
  curl_off_t sent = 0;
  const bool waitsToBeSent =
      !task.sawBody &&
      curl_easy_getinfo(task.handle, CURLINFO_PRETRANSFER_TIME_T, &sent) == CURLE_OK && sent == 0;
  if (paused_ || task.pacedPause || task.digestPause || (budgetWait_ && task.multiplexed) ||
      waitsToBeSent) {
    task.stall.Restart(task.received, now);
  } else if (task.stall.Stalled(task.received, now, stallTime_)) {
    task.stalled = true;
    return 1;  // the transfer ends; TransferDone counts the failed attempt
  }
  return 0;
}

void HttpDownloader::AddProgress(std::int64_t bytes) {
  doneBytes_ = std::max<std::int64_t>(0, doneBytes_ + bytes);
  if (paused_) return;
  if (nowTick_ - lastProgressTick_ >= kReportPeriod || doneBytes_ >= totalBytes_) {
    lastProgressTick_ = nowTick_;
    if (hooks_.onProgress) hooks_.onProgress(totalBytes_, doneBytes_);
  }
}

void HttpDownloader::SampleSpeed() {
  if (speedRestart_) {
    speedRestart_ = false;
    lastSpeedTick_ = nowTick_;
    receivedAtLastSpeed_ = received_;
    return;
  }
  if (paused_ || nowTick_ - lastSpeedTick_ < kReportPeriod) return;
  const double seconds = lastSpeedTick_ == util::SteadyClock::TimePoint{}
                             ? 1.0
                             : std::chrono::duration<double>(nowTick_ - lastSpeedTick_).count();
  lastSpeedTick_ = nowTick_;
  speedSamples_.push_back(static_cast<double>(received_ - receivedAtLastSpeed_) / seconds);
  receivedAtLastSpeed_ = received_;
  while (speedSamples_.size() > kSpeedSeconds) speedSamples_.pop_front();
  double sum = 0;
  for (double sample : speedSamples_) sum += sample;
  const auto speed = static_cast<std::int64_t>(sum / static_cast<double>(speedSamples_.size()));
  const std::int64_t secondsLeft =
      totalBytes_ >= doneBytes_ && speed > 0 ? (totalBytes_ - doneBytes_) / speed : 0;
  currentSpeed_ = speed;
  // The slowest counts once the average spans its seconds: the first ones are the start.
  if (minSpeed_ > speed && speedSamples_.size() >= kSpeedSeconds) {
    minSpeed_ = speed;
    minSpeedFile_ = lastFile_;
  }
  if (maxSpeed_ < speed) maxSpeed_ = speed;
  doneAtLastSample_ = doneBytes_;
  if (hooks_.onSpeed) hooks_.onSpeed(secondsLeft, speed);
}

TransferProgress HttpDownloader::Progress() const {
  TransferProgress progress;
  progress.totalBytes = totalBytes_;
  progress.doneBytes = doneBytes_;
  progress.bytesPerSecond = currentSpeed_;
  progress.lowestSpeed = minSpeed_;
  progress.highestSpeed = maxSpeed_;
  progress.lowestSpeedFile = minSpeedFile_;
  return progress;
}

void HttpDownloader::ResetSpeedStats() {
  currentSpeed_ = 0;
  minSpeed_ = 100000000000LL;
  maxSpeed_ = 0;
  minSpeedFile_.clear();
  doneAtLastSample_ = 0;
  speedSamples_.clear();
  // The next Pump starts the figures' first second: the last busy Pump may be long ago.
  speedRestart_ = true;
}

void HttpDownloader::TogglePause() {
  if (paused_) {
    paused_ = false;  // the transfers start again from the queue (StartPending)
    ResetSpeedStats();
    if (hooks_.reportDetail) hooks_.reportDetail("16", "", "", "");
    if (hooks_.onPaused) hooks_.onPaused(false);
  } else {
    paused_ = true;
    // The running transfers end where they stand, their records saved, and go first when the
    // player resumes. Holding them paused instead would keep a hundred streams open, and
    // libcurl goes on taking the data of a paused HTTP/2 stream into its memory.
    RequeueRunning(std::nullopt);
    if (hooks_.onPaused) hooks_.onPaused(true);
    ReportSpeedStep("pause");
    ReportSpeedDetail("15");
  }
}

void HttpDownloader::SetSpeedLimit(LimitMode mode, bool enabled, int kiloBytesPerSecond) {
  if (mode == LimitMode::kPreDownload) {
    predlcLimit_ = enabled;
    predlcSpeed_ = kiloBytesPerSecond;
  } else {
    downloadLimit_ = enabled;
    downloadSpeed_ = kiloBytesPerSecond;
  }
  ApplySpeedLimit(mode);
}

void HttpDownloader::ApplySpeedLimit(LimitMode mode) {
  // The budget starts from nothing at the new rate: a debt of the old one (the share the last
  // request took) is not repaid at a lower one.
  Budget& budget = BudgetOf(mode);
  budget.tokens = 0;
  budget.refilled = std::chrono::steady_clock::now();
  const auto ofMode = [mode](const std::unique_ptr<Task>& task) { return task->limit == mode; };
  if (std::none_of(activeTasks_.begin(), activeTasks_.end(), ofMode) &&
      std::none_of(pendingTasks_.begin(), pendingTasks_.end(), ofMode))
    return;
  // Queued transfers take the new rate up with their request. A limit switched on or changed
  // ends the running ones of its mode where they stand (not an attempt), so that they go on
  // with requests of a share of the new limit, on the connection they had.
  if (TransferLimit(mode) > 0) RequeueRunning(mode);
  speedSamples_.clear();
}

void HttpDownloader::ReportSpeedStep(const std::string& step) {
  if (currentSpeed_ <= 0 || !hooks_.reportStep) return;
  hooks_.reportStep(step, util::SizeText(currentSpeed_), util::SizeText(doneAtLastSample_));
}

void HttpDownloader::ReportSpeedDetail(const std::string& actionId) {
  if (currentSpeed_ <= 0 || !hooks_.reportDetail) return;
  hooks_.reportDetail(actionId, util::SizeText(currentSpeed_), util::SizeText(doneAtLastSample_),
                      util::FormatDuration(doneAtLastSample_ / currentSpeed_));
}

}  // namespace transfer
