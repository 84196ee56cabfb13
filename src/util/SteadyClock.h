// Where a measurement of elapsed time takes its "now": std::chrono::steady_clock, which never
// goes back and never wraps. An owner that measures periods holds a pointer to one, so a test
// can put a clock of its own in its place. Any thread.
#pragma once

#include <chrono>

namespace util {

class SteadyClock {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  virtual ~SteadyClock() = default;
  virtual TimePoint Now() const = 0;
  // The system's steady clock.
  static const SteadyClock& System();
};

namespace detail {
class SystemSteadyClock final : public SteadyClock {
 public:
  TimePoint Now() const override { return std::chrono::steady_clock::now(); }
};
}  // namespace detail

inline const SteadyClock& SteadyClock::System() {
  static const detail::SystemSteadyClock clock;
  return clock;
}

}  // namespace util
