// Message loops. Posting is allowed from any thread; Run and the tasks run on the loop's own
// thread. Timers use the steady clock.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <queue>
#include <vector>

#include "loop/Task.h"

namespace kit {

class MessageLoop {
 public:
  virtual ~MessageLoop() = default;

  virtual void PostTask(Task task) = 0;
  virtual void PostDelayedTask(Task task, std::chrono::microseconds delay) = 0;
  // Runs `task` every `period`, `count` times (-1: until the loop ends or the task expires).
  // The next run is due one period after the previous run ended, so a slow run never causes a
  // burst of catch-up runs.
  virtual void PostRepeatingTask(Task task, std::chrono::microseconds period, int count) = 0;

  // Runs tasks until Quit. Loop thread only.
  virtual void Run() = 0;
  // Ends Run after the task that is running now; tasks still queued are dropped. Any thread.
  virtual void Quit() = 0;
};

// A loop of our own: a mutex, a condition variable and a timer queue. Serves the worker
// thread, the UI thread when no windows exist, and tests.
class PortableLoop : public MessageLoop {
 public:
  void PostTask(Task task) override;
  void PostDelayedTask(Task task, std::chrono::microseconds delay) override;
  void PostRepeatingTask(Task task, std::chrono::microseconds period, int count) override;
  void Run() override;
  void Quit() override;

  // Runs every task that is due now, without waiting; returns how many ran. Loop thread
  // only, for loops driven by another loop or by a test.
  int RunUntilIdle();

 private:
  using Clock = std::chrono::steady_clock;
  struct Timer {
    Clock::time_point due;
    std::uint64_t sequence;  // keeps posting order among timers due at the same time
    Task task;
    std::chrono::microseconds period;  // zero: runs once
    int remaining;                     // runs left; -1 forever
    bool operator>(const Timer& other) const {
      return due != other.due ? due > other.due : sequence > other.sequence;
    }
  };

  void AddTimer(Timer timer);
  // Takes the next due task. With `wait`, blocks until one is due; without, takes only
  // immediate tasks and timers due by `cutoff`. False once the loop quits or nothing is due.
  bool Next(Timer& out, bool wait, Clock::time_point cutoff);

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Task> immediate_;
  std::priority_queue<Timer, std::vector<Timer>, std::greater<>> timers_;
  std::uint64_t sequence_ = 0;
  bool quit_ = false;
};

}  // namespace kit
