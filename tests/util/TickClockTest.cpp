/*
 * Checks that the tick count follows a replaceable clock and wraps to 0 at 2147483647.
 */
#include <gtest/gtest.h>

#include "util/TickClock.h"

namespace {

TEST(TickClockTest, ManualClockDrivesTheTickCountModuloItsRange) {
  util::ManualTickClock clock(2147483647ULL - 5);
  util::SetTickClockForTesting(&clock);
  EXPECT_EQ(util::GetTickCount(), 2147483642u);
  clock.Advance(5);
  EXPECT_EQ(util::GetTickCount(), 0u);
  clock.Advance(60 * 60 * 1000);
  EXPECT_EQ(util::GetTickCount(), 3600000u);
  // Restores the default clock before the local one is destroyed.
  util::SetTickClockForTesting(nullptr);
  const auto a = util::GetTickCount();
  EXPECT_LT(a, 2147483647u);
}

}  // namespace
