// HttpDownloader: the speed limit (a token bucket per transfer), pause, and what the engine
// reports: progress, speed samples and the telemetry of speed figures.
#include <algorithm>
#include <chrono>

#include "transfer/DownloadTask.h"
#include "transfer/HttpDownloader.h"
#include "util/PathText.h"

namespace transfer {

namespace {

// A paced transfer may run this far ahead of its rate before it waits (bytes per second
// times seconds): small, so the rate holds over short windows too.
constexpr double kBurstSeconds = 0.05;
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
  return enabled && value > 0 ? static_cast<std::int64_t>(value) * 204 : 0;
}

bool HttpDownloader::TakeTokens(Task& task, size_t size) {
  const std::int64_t limit = TransferLimit(task.limit);
  if (limit <= 0) return true;
  Refill(task.tokens, task.refilled, limit);
  if (task.tokens <= 0) {
    task.pacedPause = true;
    return false;
  }
  task.tokens -= static_cast<double>(size);
  return true;
}

void HttpDownloader::PaceTransfers() {
  for (auto& task : activeTasks_) {
    if (!task->pacedPause || task->digestPause) continue;
    const std::int64_t limit = TransferLimit(task->limit);
    if (limit > 0) {
      Refill(task->tokens, task->refilled, limit);
      if (task->tokens <= 0) continue;
    }
    task->pacedPause = false;
    task->stall.Restart(task->received, StallClock::Clock::now());
    if (!paused_) curl_easy_pause(task->handle, CURLPAUSE_CONT);
  }
}

int HttpDownloader::WatchTransfer(Task& task) {
  if (!task.active) return 0;
  const auto now = StallClock::Clock::now();
  // Paused on purpose, a transfer is not stalled: its window starts again.
  if (paused_ || task.pacedPause || task.digestPause) {
    task.stall.Restart(task.received, now);
  } else if (task.stall.Stalled(task.received, now, stallTime_)) {
    task.stalled = true;
    return 1;  // the transfer ends; TransferDone counts the failed attempt
  }
  curl_off_t speed = 0;
  if (curl_easy_getinfo(task.handle, CURLINFO_SPEED_DOWNLOAD_T, &speed) == CURLE_OK)
    SampleSpeed(task, static_cast<double>(speed));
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

void HttpDownloader::SampleSpeed(const Task& task, double bytesPerSecond) {
  speedSamples_.push_back(bytesPerSecond);
  while (speedSamples_.size() > 60) speedSamples_.pop_front();
  if (paused_ || nowTick_ - lastSpeedTick_ < kReportPeriod) return;
  lastSpeedTick_ = nowTick_;
  std::int64_t sum = 0;
  for (double sample : speedSamples_)
    sum += static_cast<std::int32_t>(std::clamp(sample, -2147483648.0, 2147483647.0));
  const std::int64_t average = sum / static_cast<std::int64_t>(speedSamples_.size());
  const std::int64_t speed =
      average * static_cast<std::int64_t>(std::max<std::size_t>(1, activeTasks_.size()));
  const std::int64_t secondsLeft =
      totalBytes_ >= doneBytes_ && speed > 0 ? (totalBytes_ - doneBytes_) / speed : 0;
  currentSpeed_ = speed;
  if (minSpeed_ > speed && speedSamples_.size() > 30) {
    minSpeed_ = speed;
    minSpeedFile_ = task.localPath;  // the transfer that sampled last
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
}

void HttpDownloader::TogglePause() {
  if (paused_) {
    paused_ = false;
    for (auto& task : activeTasks_) {
      task->stall.Restart(task->received, StallClock::Clock::now());
      if (!task->pacedPause && !task->digestPause) curl_easy_pause(task->handle, CURLPAUSE_CONT);
    }
    ResetSpeedStats();
    if (hooks_.reportDetail) hooks_.reportDetail("16", "", "", "");
    if (hooks_.onPaused) hooks_.onPaused(false);
  } else {
    paused_ = true;
    for (auto& task : activeTasks_) curl_easy_pause(task->handle, CURLPAUSE_ALL);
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
  const auto ofMode = [mode](const std::unique_ptr<Task>& task) { return task->limit == mode; };
  if (std::none_of(activeTasks_.begin(), activeTasks_.end(), ofMode) &&
      std::none_of(pendingTasks_.begin(), pendingTasks_.end(), ofMode))
    return;
  // Paced transfers pick the new rate up at their next write: the buckets refill at
  // TransferLimit(), and one waiting on the old rate is looked at again by Pump. Transfers
  // multiplexed on one HTTP/2 connection cannot be paced (a paused stream stalls the others
  // and the rate falls far below the limit), so a limit switched on moves them to
  // connections of their own from where they stand.
  if (TransferLimit(mode) > 0) MoveToOwnConnections();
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
