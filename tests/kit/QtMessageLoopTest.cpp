/*
 * Runs the Qt-backed loop on the test's own thread, with tasks queued before Run starts.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <atomic>
#include <thread>

#include "kit/QtMessageLoop.h"

namespace {

using namespace std::chrono_literals;

TEST(QtMessageLoopTest, PostsFromAnotherThreadRepeatsAndQuits) {
  ASSERT_NE(QCoreApplication::instance(), nullptr);  // made by the test main
  kit::QtMessageLoop loop;
  std::vector<int> order;
  int repeats = 0;
  loop.PostRepeatingTask([&] { ++repeats; }, 5ms, 3);
  loop.PostDelayedTask([&] { order.push_back(3); }, 20ms);
  std::thread poster([&] {
    loop.PostTask([&] { order.push_back(1); });
    loop.PostTask([&] { order.push_back(2); });
  });
  // Joined before Run, so 1 and 2 are queued in a fixed order.
  poster.join();
  loop.PostDelayedTask([&] { loop.Quit(); }, 100ms);
  // If Quit fails to end Run, this records a failure and leaves the event loop, so the test does
  // not hang.
  loop.PostDelayedTask(
      [&] {
        ADD_FAILURE() << "still running";
        QCoreApplication::exit(1);
      },
      5s);
  loop.Run();
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(repeats, 3);
}

}  // namespace
