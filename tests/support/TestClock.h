// A clock that moves only when the test tells it to. The steady time of the transfer engine
// and the process-wide millisecond tick both come from it, so one object stands a test at any
// moment of either, the tick's wrap at 2^31 - 1 ms included.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

#include "util/SteadyClock.h"
#include "util/TickClock.h"

namespace testing_support {

class TestClock : public util::SteadyClock, public util::TickClock {
 public:
  explicit TestClock(std::uint64_t startMs = 0) : ms_(startMs) {}
  TimePoint Now() const override { return TimePoint(std::chrono::milliseconds(ms_.load())); }
  std::uint64_t NowMs() const override { return ms_.load(); }
  void Advance(std::uint64_t ms) { ms_ += ms; }

 private:
  std::atomic<std::uint64_t> ms_;
};

}  // namespace testing_support
