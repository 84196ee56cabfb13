/*
 * Holds one process-wide pointer to the clock in use; swapping it redirects every later reading of
 * SteadyTickNow.
 */
#include "util/TickClock.h"

#include <chrono>

namespace util {

namespace {

class SteadyTickClock : public TickClock {
 public:
  std::uint64_t NowMs() const override {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
  }
};

const SteadyTickClock kSteady;
std::atomic<const TickClock*> installed{&kSteady};

}  // namespace

std::chrono::steady_clock::time_point SteadyTickNow() {
  return std::chrono::steady_clock::time_point(
      std::chrono::milliseconds(static_cast<std::int64_t>(installed.load()->NowMs())));
}

// The clock is not owned, so it must outlive its installation; null becomes kSteady, so
// `installed` is never null.
void SetTickClockForTesting(const TickClock* clock) { installed = clock ? clock : &kSteady; }

}  // namespace util
