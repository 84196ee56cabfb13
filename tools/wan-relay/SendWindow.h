// The sending side's TCP window as it would be across the link, for one connection's download
// direction. Through the relay the sender's own window is acknowledged on loopback at once, so
// the relay keeps the window the sender would have: it starts at the initial window and grows
// by every byte acknowledged (slow start; this link loses nothing, so it never shrinks) up to
// the receiver's largest window. A byte is acknowledged one one-way delay after it reached the
// receiver's socket. Owned by the relay's one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>

#include "DelayLine.h"

namespace wan_relay {

class SendWindow {
 public:
  // `initial` 0: the window is `largest` from the start (no slow start).
  SendWindow(std::uint64_t initial, std::uint64_t largest, Clock::duration oneWay);

  // Bytes taken in from the sender.
  void OnTaken(std::size_t size) { inFlight_ += size; }
  // Bytes written to the receiver's socket now.
  void OnDelivered(std::size_t size, Clock::time_point now);
  // Counts the acknowledgements that have come back by `now`.
  void Advance(Clock::time_point now);
  // How many more bytes the sender may have in flight.
  std::uint64_t Room() const { return window_ > inFlight_ ? window_ - inFlight_ : 0; }
  std::optional<Clock::time_point> NextAcknowledgement() const;

 private:
  struct Acknowledgement {
    Clock::time_point arrives;
    std::uint64_t size;
  };
  std::uint64_t window_;
  std::uint64_t largest_;
  Clock::duration oneWay_;
  std::uint64_t inFlight_ = 0;          // taken in and not acknowledged
  std::deque<Acknowledgement> coming_;  // on their way back, oldest first
};

}  // namespace wan_relay
