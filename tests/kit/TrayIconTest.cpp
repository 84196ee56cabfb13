/*
 * Checks that choosing a tray entry runs its command, and that unknown ids are refused.
 */
#include <gtest/gtest.h>

#include "kit/TrayIcon.h"

namespace {

TEST(TrayIconTest, MenuEntriesRunTheirCommand) {
  kit::TrayIcon tray;
  std::vector<int> commands;
  tray.onCommand = [&](int id) { commands.push_back(id); };
  tray.SetEntries({{2026, "Open main window"}, {2028, "Exit"}});
  EXPECT_TRUE(tray.Choose(2028));
  EXPECT_FALSE(tray.Choose(111));
  // Replaces the whole list, so 2028 is gone.
  tray.SetEntries({{2026, "Open"}});
  EXPECT_FALSE(tray.Choose(2028));
  EXPECT_EQ(commands, std::vector<int>{2028});
}

}  // namespace
