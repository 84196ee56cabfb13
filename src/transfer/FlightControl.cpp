#include "transfer/FlightControl.h"

#include <algorithm>

namespace transfer {

namespace {

// Rates are taken over slices of this length; a slice is long enough to hold several answers
// and short enough to follow a link that doubles what it carries every few round trips.
constexpr auto kSlice = std::chrono::milliseconds(200);
// The highest rate and the shortest time to a first byte of this window are the link's.
constexpr auto kWindow = std::chrono::seconds(10);
// What is kept in flight: this many times the link's product, room for the rate to grow into.
constexpr double kGain = 2.0;
// Without a limit at least this much is asked for: a link soon shows what it carries, and one
// that carries less only queues it. Never more than the most: the memory of the transfers
// follows the bytes in flight.
constexpr std::int64_t kLeastTarget = 1 << 20;
constexpr std::int64_t kMostTarget = 48 << 20;
// A longer time to a first byte than the distance counts when the bytes in flight were below
// this many times the link's product: no queue to wait in.
constexpr double kUnqueued = 1.25;
// Five transfers at least: the next segment of a large file already streams when one ends, and
// on a short fast link (loopback, a LAN) where the processor sets the pace, a few files arrive
// at once and are hashed on cores of their own; with two a fast install took a tenth longer.
constexpr std::size_t kLeastTransfers = 5;

}  // namespace

void FlightControl::OnFirstByte(std::chrono::microseconds toFirstByte, std::int64_t inFlight,
                                Clock::time_point now) {
  const double seconds = std::chrono::duration<double>(toFirstByte).count();
  if (seconds <= 0) return;
  const bool shorter = distance_ <= 0 || seconds < distance_;
  // Too few bytes in flight for a queue: the path itself is longer now (a path that grows
  // while the link stays full goes unseen until the link has room again, as between batches).
  const bool unqueued =
      static_cast<double>(inFlight) <= kUnqueued * Rate(now) * distance_ && seconds > distance_;
  if (shorter || unqueued) distance_ = seconds;
}

void FlightControl::OnProtocol(const std::string& base, bool multiplexed) {
  servers_[base].protocol = multiplexed ? Protocol::kMultiplexed : Protocol::kOneAtATime;
}

void FlightControl::OnStreamLimit(const std::string& base, std::size_t streams) {
  Server& server = servers_[base];
  server.streamLimit = std::clamp<std::size_t>(streams, 1, kMaxStreams);
  server.limitKnown = true;
}

void FlightControl::OnRunning(const std::string& base, std::size_t running) {
  if (running < kMaxStreams) return;
  const auto found = servers_.find(base);
  if (found != servers_.end()) found->second.limitKnown = true;
}

bool FlightControl::MustShareOneConnection(
    const std::function<std::size_t(const std::string&)>& running) const {
  for (const auto& [base, server] : servers_) {
    if (server.protocol != Protocol::kMultiplexed) continue;
    const std::size_t streams = running(base);
    // A first flight fits any server; more might not until the limit is known.
    if (streams > (server.limitKnown ? server.streamLimit : kFirstFlight)) return true;
  }
  return false;
}

FlightControl::Protocol FlightControl::ProtocolOf(const std::string& base) const {
  const auto found = servers_.find(base);
  return found == servers_.end() ? Protocol::kUnknown : found->second.protocol;
}

std::size_t FlightControl::MaxTransfers(const std::string& base) const {
  const auto found = servers_.find(base);
  if (found == servers_.end()) return kFirstFlight;
  switch (found->second.protocol) {
    case Protocol::kUnknown:
      return kFirstFlight;
    case Protocol::kOneAtATime:
      return kHttp1Transfers;
    case Protocol::kMultiplexed:
      return found->second.streamLimit;
  }
  return kFirstFlight;
}

void FlightControl::Expire(Clock::time_point now) {
  if (sliceStart_ == Clock::time_point{}) sliceStart_ = now;
  if (now - sliceStart_ >= kSlice) {
    const double seconds = std::chrono::duration<double>(now - sliceStart_).count();
    // A slice in which nothing ran says nothing of the link.
    if (sliceBytes_ > 0) rates_.push_back({now, static_cast<double>(sliceBytes_) / seconds});
    sliceStart_ = now;
    sliceBytes_ = 0;
  }
  while (!rates_.empty() && now - rates_.front().at > kWindow) rates_.pop_front();
}

double FlightControl::Rate(Clock::time_point now) {
  Expire(now);
  double best = 0;
  for (const Sample& sample : rates_) best = std::max(best, sample.value);
  return best;
}

std::chrono::microseconds FlightControl::FirstByteTime() const {
  return std::chrono::microseconds(static_cast<std::int64_t>(distance_ * 1e6));
}

std::int64_t FlightControl::TargetBytes(Clock::time_point now) {
  const double distance = distance_;
  const double rate = rateLimit_ > 0 ? static_cast<double>(rateLimit_) : Rate(now);
  const double wanted = kGain * rate * distance;
  // Under a limit a tenth of a second of it is enough to start with; the limit is the rate.
  const std::int64_t least =
      rateLimit_ > 0 ? std::max<std::int64_t>(1, rateLimit_ / 10) : kLeastTarget;
  return std::clamp(static_cast<std::int64_t>(wanted), least, kMostTarget);
}

bool FlightControl::MayStart(const std::string& base, std::size_t running, std::size_t runningAll,
                             std::int64_t inFlight, Clock::time_point now) {
  if (running >= MaxTransfers(base)) return false;
  // Until a first answer shows the server and the link, the first flight to it: a few small
  // files, or the first segments of a large one (a server taking over a file another failed
  // gets its own, whatever runs to the others).
  if (distance_ <= 0 || ProtocolOf(base) == Protocol::kUnknown)
    return running < kLeastTransfers || (running < kFirstFlight && inFlight < kLeastTarget);
  if (runningAll < kLeastTransfers) return true;
  return inFlight < TargetBytes(now);
}

}  // namespace transfer
