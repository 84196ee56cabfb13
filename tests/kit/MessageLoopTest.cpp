/*
 * Tests the portable message loop: order of tasks and timers, repeat counts, callbacks tied to an
 * owner's lifetime, and posting by thread id. Most tests post from the test thread to a loop on
 * another thread and wait on a future or a polled condition before checking results. Values that
 * are polled while the loop still runs are atomic; the plain vector is read only after the future
 * is ready.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "loop/FrameworkThread.h"
#include "loop/MessageLoop.h"
#include "loop/ThreadRegistry.h"
#include "support/ChildProcess.h"

namespace {

using namespace std::chrono_literals;

// Runs a loop on its own thread for one test; a hang fails through the deadline.
class LoopThread {
 public:
  // `loop` is declared before `thread_`, so it exists when the thread starts running it.
  LoopThread() : thread_([this] { loop.Run(); }) {}
  ~LoopThread() {
    loop.Quit();
    // Joining here keeps the loop alive until Run has returned; destroying a std::thread that is
    // still joinable would end the process.
    thread_.join();
  }
  kit::PortableLoop loop;

 private:
  std::thread thread_;
};

// EXPECT is used because ASSERT cannot leave a function that returns a value. get() uses the
// future up, so each one can be awaited once.
template <typename T>
T Await(std::future<T>& future) {
  EXPECT_EQ(future.wait_for(5s), std::future_status::ready);
  return future.get();
}

TEST(MessageLoopTest, TasksRunInPostingOrderAndTimersByDueTime) {
  LoopThread thread;
  std::vector<int> order;
  std::promise<void> done;
  auto future = done.get_future();
  // The 40 ms timer is posted before the 10 ms one, so posting order alone would give 4 before 3.
  // The 80 ms task comes due last and releases the test.
  thread.loop.PostDelayedTask([&] { order.push_back(4); }, 40ms);
  thread.loop.PostDelayedTask([&] { order.push_back(3); }, 10ms);
  thread.loop.PostDelayedTask([&] { done.set_value(); }, 80ms);
  thread.loop.PostTask([&] { order.push_back(1); });
  thread.loop.PostTask([&] { order.push_back(2); });
  Await(future);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
}

TEST(MessageLoopTest, RepeatingTasksRunTheirCountOrUntilTheLoopEnds) {
  LoopThread thread;
  std::atomic<int> three{0};
  std::atomic<int> forever{0};
  // -1 means the third run has not happened yet; 0 is a possible count of the other task at that
  // moment.
  std::atomic<int> foreverAtThree{-1};
  thread.loop.PostRepeatingTask(
      [&] {
        if (++three == 3) foreverAtThree = forever.load();
      },
      2ms, 3);
  thread.loop.PostRepeatingTask([&] { ++forever; }, 2ms, -1);
  ASSERT_TRUE(testing_support::WaitFor([&] { return foreverAtThree >= 0; }, 5s));
  // A fourth run of the counted task would have come among the next runs of its twin.
  ASSERT_TRUE(testing_support::WaitFor([&] { return forever > foreverAtThree + 5; }, 5s));
  EXPECT_EQ(three.load(), 3);
}

TEST(MessageLoopTest, TasksOfADestroyedOwnerAreDropped) {
  struct Owner : kit::SupportWeakCallback {};
  LoopThread thread;
  std::atomic<int> runs{0};
  auto owner = std::make_unique<Owner>();
  std::promise<void> gate;
  auto opened = gate.get_future().share();
  thread.loop.PostTask([opened] { opened.wait(); });  // holds the loop while the owner goes
  thread.loop.PostTask(owner->ToWeakCallback([&] { ++runs; }));
  thread.loop.PostRepeatingTask(owner->ToWeakCallback([&] { ++runs; }), 1ms, -1);
  // Both wrapped callbacks are already queued behind the gate, so the owner dies after posting and
  // before either could run.
  owner.reset();
  // Timers run by due time: once this one has run, the repeating task was due several times.
  std::promise<void> later;
  auto laterRan = later.get_future();
  thread.loop.PostDelayedTask([&] { later.set_value(); }, 10ms);
  gate.set_value();
  Await(laterRan);
  EXPECT_EQ(runs.load(), 0);

  // The counterpart: with a living owner the wrapped callback does run, so the zero above is not
  // simply due to wrappers that never call.
  auto alive = std::make_unique<Owner>();
  std::promise<void> ran;
  auto future = ran.get_future();
  thread.loop.PostTask(alive->ToWeakCallback([&] { ran.set_value(); }));
  Await(future);
}

TEST(MessageLoopTest, PostingByThreadId) {
  class Worker : public kit::FrameworkThread {
   public:
    Worker() : FrameworkThread("Worker", std::make_unique<kit::PortableLoop>()) {}
    // Stop has to be called in this destructor: once the base destructor runs, virtual calls no
    // longer reach the Cleanup defined here. It runs a second time after the explicit Stop below.
    ~Worker() override { Stop(); }
    std::atomic<bool> initDone{false};
    std::atomic<bool> cleanedUp{false};

   protected:
    void Init() override {
      std::this_thread::sleep_for(20ms);  // a slow start-up, which Start must wait for
      kit::RegisterThread(kit::kWorkerThread, &loop());
      initDone = true;
    }
    void Cleanup() override {
      kit::UnregisterThread(kit::kWorkerThread);
      cleanedUp = true;
    }
  };
  EXPECT_FALSE(kit::PostTask(kit::kWorkerThread, [] {})) << "nobody registered yet";
  Worker worker;
  worker.Start();
  // Read right after Start with no wait, which proves that Start returns only when Init is done.
  EXPECT_TRUE(worker.initDone);
  std::promise<int> id;
  auto future = id.get_future();
  EXPECT_TRUE(kit::PostTask(kit::kWorkerThread, [&] { id.set_value(kit::CurrentThreadId()); }));
  EXPECT_EQ(Await(future), kit::kWorkerThread);
  // The test thread never registered, so it has no id.
  EXPECT_EQ(kit::CurrentThreadId(), -1);
  worker.Stop();
  EXPECT_TRUE(worker.cleanedUp);
  EXPECT_FALSE(kit::PostTask(kit::kWorkerThread, [] {}));
}

TEST(MessageLoopTest, RunUntilIdleRunsWhatIsDueOnly) {
  kit::PortableLoop loop;
  int runs = 0;
  loop.PostTask([&] { ++runs; });
  loop.PostRepeatingTask([&] { ++runs; }, std::chrono::microseconds(1), -1);
  loop.PostDelayedTask([&] { runs += 100; }, 1h);
  std::this_thread::sleep_for(2ms);  // the time under test: the repeating task is now due
  // The loop runs on the test's own thread here. About 2000 periods have passed, yet the repeating
  // task runs once, which with the posted task makes 2; the one-hour task would have added 100.
  EXPECT_EQ(loop.RunUntilIdle(), 2);
  EXPECT_EQ(runs, 2);
}

}  // namespace
