/*
 * Keeps posted work in two queues, immediate tasks and timers, guarded by one mutex together with
 * the quit flag. Posting fills them and wakes the loop; Run and RunUntilIdle take one entry at a
 * time through Next and run it with the mutex released, so a task may itself post. Repeating
 * timers go back through AddTimer after their run.
 */
#include "loop/MessageLoop.h"

namespace kit {

void PortableLoop::PostTask(Task task) {
  {
    std::lock_guard lock(mutex_);
    if (quit_) return;
    immediate_.push_back(std::move(task));
  }
  wake_.notify_one();
}

void PortableLoop::PostDelayedTask(Task task, std::chrono::microseconds delay) {
  AddTimer({Clock::now() + delay, 0, std::move(task), std::chrono::microseconds(0), 1});
}

void PortableLoop::PostRepeatingTask(Task task, std::chrono::microseconds period, int count) {
  if (count == 0) return;
  // A period of zero marks a single run, so without this a repeating task would run only once.
  if (period.count() <= 0) period = std::chrono::microseconds(1);
  AddTimer({Clock::now() + period, 0, std::move(task), period, count});
}

void PortableLoop::AddTimer(Timer timer) {
  {
    std::lock_guard lock(mutex_);
    if (quit_) return;
    timer.sequence = sequence_++;
    timers_.push(std::move(timer));
  }
  wake_.notify_one();
}

bool PortableLoop::Next(Timer& out, bool wait, Clock::time_point cutoff) {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (quit_) return false;
    // Immediate tasks go ahead of timers, even of timers already overdue.
    if (!immediate_.empty()) {
      out = {Clock::now(), 0, std::move(immediate_.front()), std::chrono::microseconds(0), 1};
      immediate_.pop_front();
      return true;
    }
    const auto now = wait ? Clock::now() : cutoff;
    if (!timers_.empty() && timers_.top().due <= now) {
      out = timers_.top();
      timers_.pop();
      return true;
    }
    if (!wait) return false;
    if (timers_.empty()) {
      wake_.wait(lock);
    } else {
      // A copy: while the lock is released another thread may add a timer, and the queue's
      // storage, which top() refers into, may move.
      const Clock::time_point due = timers_.top().due;
      wake_.wait_until(lock, due);
    }
  }
}

void PortableLoop::Run() {
  Timer current;
  while (Next(current, true, {})) {
    const bool ran = current.task.Run();
    // With a count of 3 the timer is queued again with 2, then with 1, and that run is the last;
    // -1 is never lowered and goes on.
    if (ran && current.period.count() > 0 && current.remaining != 1) {
      if (current.remaining > 0) --current.remaining;
      current.due = Clock::now() + current.period;
      AddTimer(std::move(current));
    }
  }
  // quit_ stays set, so later posts are dropped and another Run returns at once.
  std::lock_guard lock(mutex_);
  immediate_.clear();
  timers_ = {};
}

int PortableLoop::RunUntilIdle() {
  int count = 0;
  Timer current;
  const auto cutoff = Clock::now();  // timers a task re-arms wait for the next call
  while (Next(current, false, cutoff)) {
    const bool ran = current.task.Run();
    count += ran ? 1 : 0;
    if (ran && current.period.count() > 0 && current.remaining != 1) {
      if (current.remaining > 0) --current.remaining;
      current.due = Clock::now() + current.period;
      AddTimer(std::move(current));
    }
  }
  return count;
}

void PortableLoop::Quit() {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
  }
  wake_.notify_all();
}

}  // namespace kit
