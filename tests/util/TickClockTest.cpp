#include <gtest/gtest.h>

#include <chrono>

#include "util/TickClock.h"

namespace {

// The periods compare these times: past the 31-bit tick's end (about 24.8 days of uptime) a
// period still measures what passed.
TEST(TickClockTest, ManualClockDrivesSteadyTimeAcrossTheOldTickEnd) {
  using std::chrono::milliseconds;
  util::ManualTickClock clock(2147483647ULL - 5);
  util::SetTickClockForTesting(&clock);
  const auto start = util::SteadyTickNow();
  clock.Advance(5);
  EXPECT_EQ(util::SteadyTickNow() - start, milliseconds(5));
  clock.Advance(60 * 60 * 1000);
  EXPECT_EQ(util::SteadyTickNow() - start, milliseconds(5 + 60 * 60 * 1000));
  util::SetTickClockForTesting(nullptr);
  const auto a = util::SteadyTickNow();
  EXPECT_LE(a, util::SteadyTickNow());
}

}  // namespace
