/*
 * Models the queue with a single time, free_, from which its length in bytes follows as time left
 * multiplied by rate.
 */
#include "SharedLink.h"

#include <algorithm>
#include <limits>

namespace wan_relay {

namespace {
Clock::duration SecondsToDuration(double seconds) {
  return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}
}  // namespace

SharedLink::SharedLink(double bytesPerSecond, std::uint64_t queueLimit)
    : bytesPerSecond_(bytesPerSecond), queueLimit_(queueLimit) {}

Clock::time_point SharedLink::Send(std::size_t size, Clock::time_point now) {
  if (!limited()) return now;
  // Idle time earns no credit. At 12500000 bytes/s, 125000 bytes sent at 0 ms leave at 10 ms, and
  // as many sent at 4 ms leave at 20 ms.
  free_ = std::max(free_, now) + SecondsToDuration(static_cast<double>(size) / bytesPerSecond_);
  return free_;
}

std::uint64_t SharedLink::Room(Clock::time_point now) const {
  if (!limited()) return std::numeric_limits<std::uint64_t>::max();
  if (free_ <= now) return queueLimit_;
  const double queued = std::chrono::duration<double>(free_ - now).count() * bytesPerSecond_;
  if (queued >= static_cast<double>(queueLimit_)) return 0;
  return queueLimit_ - static_cast<std::uint64_t>(queued);
}

Clock::time_point SharedLink::RoomAt(std::uint64_t size) const {
  const std::uint64_t wanted = std::min(size, queueLimit_);
  // Counts back from the empty queue; the time may already be past. It divides by the rate, so ask
  // only when limited() holds.
  return free_ - SecondsToDuration(static_cast<double>(queueLimit_ - wanted) / bytesPerSecond_);
}

}  // namespace wan_relay
