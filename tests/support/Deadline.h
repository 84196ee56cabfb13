// Ends the test process with a message when a scope outlasts its limit: work done in this
// process that never ends (a build that loops) fails the test instead of hanging the suite.
// The message goes to the standard error the process had when the deadline was set, so make it
// before capturing that.
#pragma once

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace testing_support {

class Deadline {
 public:
  Deadline(std::chrono::milliseconds limit, std::string what)
      : stderr_(::dup(STDERR_FILENO)), watcher_([this, limit, what = std::move(what)] {
          std::unique_lock lock(mutex_);
          if (!done_.wait_for(lock, limit, [this] { return finished_; })) {
            const std::string message = "FAILED: " + what + " did not end within " +
                                        std::to_string(limit.count()) + " ms\n";
            [[maybe_unused]] const ssize_t written =
                ::write(stderr_, message.data(), message.size());
            std::_Exit(1);
          }
        }) {}
  Deadline(const Deadline&) = delete;
  Deadline& operator=(const Deadline&) = delete;
  ~Deadline() {
    {
      std::lock_guard lock(mutex_);
      finished_ = true;
    }
    done_.notify_one();
    watcher_.join();
    ::close(stderr_);
  }

 private:
  std::mutex mutex_;
  std::condition_variable done_;
  bool finished_ = false;
  const int stderr_;     // a copy of the standard error as it was when the deadline was set
  std::thread watcher_;  // last: it starts once the members it waits on exist
};

}  // namespace testing_support
