#include "DelayLine.h"

#include <algorithm>

namespace wan_relay {

namespace {
// Consumed bytes are dropped from the front once this many gathered and they are at least
// half of what is stored, so each byte is moved at most once more on average.
constexpr std::size_t kCompactAt = 1 << 20;
}  // namespace

void DelayLine::Push(const char* bytes, std::size_t size, Clock::time_point release) {
  if (size == 0) return;
  bytes_.append(bytes, size);
  pushed_ += size;
  if (!marks_.empty() && marks_.back().release >= release) {
    marks_.back().end = pushed_;  // leaves with the run before it
    return;
  }
  marks_.push_back({pushed_, release, false});
}

void DelayLine::PushEnd(Clock::time_point release) {
  endPushed_ = true;
  if (!marks_.empty()) release = std::max(release, marks_.back().release);
  marks_.push_back({pushed_, release, true});
}

void DelayLine::Advance(Clock::time_point now) {
  while (!marks_.empty() && marks_.front().release <= now) {
    released_ = marks_.front().end;
    endReleased_ = endReleased_ || marks_.front().streamEnd;
    marks_.pop_front();
  }
}

std::span<const char> DelayLine::Writable() const {
  return {bytes_.data() + head_, static_cast<std::size_t>(released_ - consumed_)};
}

void DelayLine::Consume(std::size_t size) {
  head_ += size;
  consumed_ += size;
  if (head_ == bytes_.size()) {
    bytes_.clear();
    head_ = 0;
  } else if (head_ >= kCompactAt && head_ * 2 >= bytes_.size()) {
    bytes_.erase(0, head_);
    head_ = 0;
  }
}

std::optional<Clock::time_point> DelayLine::NextRelease() const {
  if (marks_.empty()) return std::nullopt;
  return marks_.front().release;
}

}  // namespace wan_relay
