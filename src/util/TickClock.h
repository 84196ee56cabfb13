// The clock of the ready state's periods (minutes, hours): milliseconds since an arbitrary
// start, as steady time that never wraps. Tests install a manual clock to drive those periods.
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

// The installed clock's time (the steady clock by default) as a steady time point, which never
// wraps: periods compare these.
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
