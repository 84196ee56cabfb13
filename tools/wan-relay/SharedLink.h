// The download direction's bottleneck, shared by every relayed connection: bytes leave it one
// after the other at the link's rate in the order they entered, and what has entered but not
// left yet is its queue. Owned by the relay's one thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "DelayLine.h"

namespace wan_relay {

class SharedLink {
 public:
  // `bytesPerSecond` 0: no rate limit (and no queue).
  SharedLink(double bytesPerSecond, std::uint64_t queueLimit);

  // `size` bytes enter now; returns when the last of them has left the bottleneck.
  Clock::time_point Send(std::size_t size, Clock::time_point now);
  // How many bytes may enter now without the queue growing past its limit.
  std::uint64_t Room(Clock::time_point now) const;
  // When at least `size` bytes of room will be free.
  Clock::time_point RoomAt(std::uint64_t size) const;
  bool limited() const { return bytesPerSecond_ > 0; }

 private:
  double bytesPerSecond_;
  std::uint64_t queueLimit_;
  Clock::time_point free_{};  // when the bottleneck has sent everything that entered it
};

}  // namespace wan_relay
