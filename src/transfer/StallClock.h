// Tells a stalled transfer from a slow one: a transfer stalls when fewer than kStallFloorBytes
// arrive within the stall time. That catches a server that sends nothing after its headers,
// or nothing at all, and one that drips a byte at a time, while a transfer held to the
// lowest speed limit (about 200 bytes a second) keeps going. Owned by one transfer; not
// thread-safe.
#pragma once

#include <chrono>
#include <cstdint>

namespace transfer {

// Bytes that must arrive within the stall time for a transfer to count as moving.
inline constexpr std::int64_t kStallFloorBytes = 1024;

class StallClock {
 public:
  using Clock = std::chrono::steady_clock;

  // Starts a new window at `received` bytes: the transfer starts, or was paused on purpose.
  void Restart(std::int64_t received, Clock::time_point now) {
    windowStart_ = now;
    windowBytes_ = received;
  }

  // True once the window of `limit` has passed with fewer than kStallFloorBytes arrived in it.
  // Enough bytes open a new window.
  bool Stalled(std::int64_t received, Clock::time_point now, std::chrono::milliseconds limit) {
    if (received - windowBytes_ >= kStallFloorBytes) {
      Restart(received, now);
      return false;
    }
    return now - windowStart_ >= limit;
  }

 private:
  Clock::time_point windowStart_ = Clock::now();
  std::int64_t windowBytes_ = 0;
};

}  // namespace transfer
