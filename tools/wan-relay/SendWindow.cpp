/*
 * Keeps the count of bytes in flight and lets both it and the window change only when a delivery's
 * acknowledgement comes due in Advance.
 */
#include "SendWindow.h"

#include <algorithm>

namespace wan_relay {

namespace {
// Deliveries this close together come back as one acknowledgement (as delayed ACKs do).
constexpr auto kCoalesce = std::chrono::microseconds(200);
}  // namespace

SendWindow::SendWindow(std::uint64_t initial, std::uint64_t largest, Clock::duration oneWay)
    : window_(initial == 0 ? largest : std::min(initial, largest)),
      largest_(largest),
      oneWay_(oneWay) {}

void SendWindow::OnDelivered(std::size_t size, Clock::time_point now) {
  const Clock::time_point arrives = now + oneWay_;
  // The entry keeps its first arrival time, so steady writes cannot push it back: deliveries at 0
  // and 150 µs merge, one at 250 µs starts anew.
  if (!coming_.empty() && arrives - coming_.back().arrives < kCoalesce) {
    coming_.back().size += size;
    return;
  }
  coming_.push_back({arrives, size});
}

void SendWindow::Advance(Clock::time_point now) {
  while (!coming_.empty() && coming_.front().arrives <= now) {
    const std::uint64_t size = coming_.front().size;
    inFlight_ -= std::min(size, inFlight_);
    // A full window of 14480 acknowledged makes 28960, doubling each round trip up to the largest.
    window_ = std::min(largest_, window_ + size);
    coming_.pop_front();
  }
}

std::optional<Clock::time_point> SendWindow::NextAcknowledgement() const {
  if (coming_.empty()) return std::nullopt;
  return coming_.front().arrives;
}

}  // namespace wan_relay
