// Runs a real child process and waits for it with a deadline, so a hang fails the test.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace testing_support {

class ChildProcess {
 public:
  // Starts `executable` with `arguments` (argument 0 added) in `folder` (empty: ours).
  // The child inherits this process's environment.
  ChildProcess(const std::string& executable, const std::vector<std::string>& arguments,
               const std::string& folder = "");
  // As above, with standard output and error written to `outputFile`.
  ChildProcess(const std::string& executable, const std::vector<std::string>& arguments,
               const std::string& folder, const std::string& outputFile);
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();  // kills a child still running

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  // Exit code; -1 on time-out (the child is killed then), 128+N when killed by signal N.
  int Wait(std::chrono::milliseconds timeout);
  void Signal(int signal);
  // Whether the child has ended by itself; it is not waited for (Wait still gives its code).
  bool Ended() const;

 private:
  pid_t pid_ = -1;
  bool reaped_ = false;
};

// Polls `condition` until it holds or the time is up.
template <typename Condition>
bool WaitFor(Condition condition, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    struct timespec pause {
      0, 10'000'000
    };
    nanosleep(&pause, nullptr);
  }
  return true;
}

// Polls `value` until it has not changed for `quiet` (a transfer the client cancelled has
// stopped on the server too) or the time is up.
template <typename Value>
bool WaitForSteady(Value value, std::chrono::milliseconds quiet,
                   std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  auto last = value();
  auto since = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - since < quiet) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    struct timespec pause {
      0, 10'000'000
    };
    nanosleep(&pause, nullptr);
    const auto now = value();
    if (now != last) {
      last = now;
      since = std::chrono::steady_clock::now();
    }
  }
  return true;
}

}  // namespace testing_support
