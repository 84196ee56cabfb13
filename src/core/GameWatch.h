// GameWatch: whether the game this launcher started still runs. The game takes its instance
// lock a moment after it starts and holds it while it runs; the watch looks at the lock once a
// second from the start until the lock is released (or never taken within a grace period).
// While the game runs the launcher offers nothing new on its action button: an update found
// meanwhile waits until the game has ended.
//
// Threads: the worker thread starts and updates it; Running is read by any thread.
#pragma once

#include <atomic>
#include <chrono>

#include "util/SteadyClock.h"

namespace core {

class GameWatch {
 public:
  // The game was started just now.
  void Started();
  // Every tick; true when the game was found ended.
  bool Update();
  bool Running() const { return running_.load(); }

 private:
  std::chrono::steady_clock::time_point startedAt_{};
  std::chrono::steady_clock::time_point nextLook_{};
  bool lockSeen_ = false;
  std::atomic<bool> running_{false};
};

}  // namespace core
