// The tick count: milliseconds since an arbitrary start, modulo 2147483647, as the pipeline's
// periods (minutes, hours) compare it. Tests install a manual clock to drive those periods.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace util {

class TickClock {
 public:
  virtual ~TickClock() = default;
  // Milliseconds since an arbitrary start; never decreases.
  virtual std::uint64_t NowMs() const = 0;
};

// Milliseconds modulo 2147483647 of the installed clock (the steady clock by default).
std::uint32_t GetTickCount();

// The installed clock's time as a steady time point, which never wraps: periods compare these,
// and the tick above stays only where a message or a record carries it.
std::chrono::steady_clock::time_point SteadyTickNow();

// Installs `clock` for the whole process; nullptr restores the steady clock. Tests only.
void SetTickClockForTesting(const TickClock* clock);

// A clock that moves only when told to.
class ManualTickClock : public TickClock {
 public:
  explicit ManualTickClock(std::uint64_t startMs = 0) : now_(startMs) {}
  std::uint64_t NowMs() const override { return now_.load(); }
  void Advance(std::uint64_t ms) { now_ += ms; }
  void Set(std::uint64_t ms) { now_ = ms; }

 private:
  std::atomic<std::uint64_t> now_;
};

}  // namespace util
