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

std::int64_t HttpDownloader::TransferLimit() const {
  const bool preDownload = limitMode == LimitMode::kPreDownload;
  const bool enabled = preDownload ? predlcLimit_ : downloadLimit_;
  const int value = preDownload ? predlcSpeed_ : downloadSpeed_;
  return enabled && value > 0 ? static_cast<std::int64_t>(value) * 204 : 0;
}

bool HttpDownloader::TakeTokens(Task& task, size_t size) {
  const std::int64_t limit = TransferLimit();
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
  const std::int64_t limit = TransferLimit();
  for (auto& task : activeTasks_) {
    if (!task->pacedPause || task->digestPause) continue;
    if (limit > 0) {
      Refill(task->tokens, task->refilled, limit);
      if (task->tokens <= 0) continue;
    }
    task->pacedPause = false;
    task->stall.Restart(task->received, StallClock::Clock::now());
    if (!paused) curl_easy_pause(task->handle, CURLPAUSE_CONT);
  }
}

int HttpDownloader::Progress(Task& task) {
  if (!task.active) return 0;
  const auto now = StallClock::Clock::now();
  // Paused on purpose, a transfer is not stalled: its window starts again.
  if (paused || task.pacedPause || task.digestPause) {
    task.stall.Restart(task.received, now);
  } else if (task.stall.Stalled(task.received, now, stallTime_)) {
    task.stalled = true;
    return 1;  // the transfer ends; TransferDone counts the failed attempt
  }
  if (!task.speed) return 0;
  curl_off_t speed = 0;
  if (curl_easy_getinfo(task.handle, CURLINFO_SPEED_DOWNLOAD_T, &speed) == CURLE_OK) {
    currentFile = task.localPath;
    task.speed(task.userData, static_cast<double>(speed));
  }
  return 0;
}

void HttpDownloader::AddProgress(std::int64_t bytes) {
  doneBytes = std::max<std::int64_t>(0, doneBytes + bytes);
  if (paused) return;
  if (nowTick - lastProgressTick >= kReportPeriod || doneBytes >= totalBytes) {
    lastProgressTick = nowTick;
    if (hooks_.onProgress) hooks_.onProgress(totalBytes, doneBytes);
  }
}

void HttpDownloader::AddSpeedSample(double bytesPerSecond) {
  speedSamples.push_back(bytesPerSecond);
  while (speedSamples.size() > 60) speedSamples.pop_front();
  if (paused || nowTick - lastSpeedTick < kReportPeriod) return;
  lastSpeedTick = nowTick;
  std::int64_t sum = 0;
  for (double sample : speedSamples)
    sum += static_cast<std::int32_t>(std::clamp(sample, -2147483648.0, 2147483647.0));
  const std::int64_t average = sum / static_cast<std::int64_t>(speedSamples.size());
  const std::int64_t speed =
      average * static_cast<std::int64_t>(std::max<std::size_t>(1, activeTasks_.size()));
  const std::int64_t secondsLeft =
      totalBytes >= doneBytes && speed > 0 ? (totalBytes - doneBytes) / speed : 0;
  currentSpeed = speed;
  if (minSpeed > speed && speedSamples.size() > 30) {
    minSpeed = speed;
    minSpeedFile = currentFile;
  }
  if (maxSpeed < speed) maxSpeed = speed;
  doneAtLastSample = doneBytes;
  if (hooks_.onSpeed) hooks_.onSpeed(secondsLeft, speed);
}

void HttpDownloader::ResetSpeedStats() {
  currentSpeed = 0;
  minSpeed = 100000000000LL;
  maxSpeed = 0;
  minSpeedFile.clear();
  doneAtLastSample = 0;
}

void HttpDownloader::TogglePause() {
  if (paused) {
    paused = false;
    for (auto& task : activeTasks_) {
      task->stall.Restart(task->received, StallClock::Clock::now());
      if (!task->pacedPause && !task->digestPause) curl_easy_pause(task->handle, CURLPAUSE_CONT);
    }
    ResetSpeedStats();
    if (hooks_.reportDetail) hooks_.reportDetail("16", "", "", "");
    if (hooks_.onPaused) hooks_.onPaused(false);
  } else {
    paused = true;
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
  if (mode != limitMode) return;
  // Paced transfers pick the new rate up at their next write: the buckets refill at
  // TransferLimit(), and one waiting on the old rate is looked at again by Pump. Transfers
  // multiplexed on one HTTP/2 connection cannot be paced (a paused stream stalls the others
  // and the rate falls far below the limit), so a limit switched on moves them to
  // connections of their own from where they stand.
  if (TransferLimit() > 0) MoveToOwnConnections();
  speedSamples.clear();
}

void HttpDownloader::ReportSpeedStep(const std::string& step) {
  if (currentSpeed <= 0 || !hooks_.reportStep) return;
  hooks_.reportStep(step, util::SizeText(currentSpeed), util::SizeText(doneAtLastSample));
}

void HttpDownloader::ReportSpeedDetail(const std::string& actionId) {
  if (currentSpeed <= 0 || !hooks_.reportDetail) return;
  hooks_.reportDetail(actionId, util::SizeText(currentSpeed), util::SizeText(doneAtLastSample),
                      util::FormatDuration(doneAtLastSample / currentSpeed));
}

}  // namespace transfer
