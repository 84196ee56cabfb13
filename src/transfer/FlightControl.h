// How many file transfers the engine keeps running: enough bytes in flight to fill the link, and
// no more than a server allows.
//
// A link carries rate × round trip bytes at any moment (its bandwidth-delay product). Transfers
// that together ask for less leave it idle between answers: 8 KiB files one after another over a
// 40 ms round trip fetch 200 KiB a second whatever the link's rate. The engine therefore measures
// the rate it reaches and the time from a request to its first byte, and keeps about twice their
// product in flight: while the link has room the rate follows the bytes asked for, so the target
// doubles with each measurement until the link is full, and then stays. The rate is the highest
// of the last seconds. The time is the shortest seen, and a longer one counts only when it was
// taken with too few bytes in flight for a queue to explain it: twice the product keeps one
// product waiting in the link's queue, every request then waits that long too, and taking that
// wait for distance would double the target again and again.
//
// Many transfers ride as streams on one HTTP/2 connection, within the server's stream limit
// (learned when libcurl finds the connection full); a server speaking only HTTP/1.1 gets at most
// kHttp1Transfers, one connection each. Under a speed limit the target follows the limit instead
// of the measured rate, so a paced download keeps only the transfers the limit needs.
//
// Figures of one process, kept across batches (the link stays the link). Worker thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>

namespace transfer {

// Transfers to one server that speaks only HTTP/1.1: one connection each.
inline constexpr std::size_t kHttp1Transfers = 6;
// Streams on one HTTP/2 connection at most, and what libcurl may ask a server for.
inline constexpr std::size_t kMaxStreams = 128;
// Transfers of a batch before anything is known of the link and the server.
inline constexpr std::size_t kFirstFlight = kHttp1Transfers;

class FlightControl {
 public:
  using Clock = std::chrono::steady_clock;

  // What a server is known to speak, from its answers.
  enum class Protocol { kUnknown, kMultiplexed, kOneAtATime };

  // `bytes` of file data arrived (they count in the slice the next look at the figures ends).
  void OnBytes(std::int64_t bytes) { sliceBytes_ += bytes; }
  // A transfer's request went out `toFirstByte` before its first byte came, with `inFlight`
  // bytes in flight before it.
  void OnFirstByte(std::chrono::microseconds toFirstByte, std::int64_t inFlight,
                   Clock::time_point now);
  // An answer of `base` came over HTTP/2 (true) or HTTP/1.x.
  void OnProtocol(const std::string& base, bool multiplexed);
  // libcurl found the connection to `base` full at `streams` streams: the server's limit.
  void OnStreamLimit(const std::string& base, std::size_t streams);
  // The speed limit in bytes per second that paces the transfers now; 0: none.
  void SetRateLimit(std::int64_t bytesPerSecond) { rateLimit_ = bytesPerSecond; }

  // Whether another transfer to `base` may start, with `running` transfers to it, `runningAll`
  // in all and `inFlight` bytes asked for and not yet arrived (each transfer counted up to
  // kStreamShare).
  bool MayStart(const std::string& base, std::size_t running, std::size_t runningAll,
                std::int64_t inFlight, Clock::time_point now);
  // Bytes of one transfer counted as in flight: a stream with more still to come fills its
  // share of the link anyway (libcurl grants each stream a window of 32 MiB), so a large file
  // never needs more than a few segments at once, however long the link looks.
  static constexpr std::int64_t kStreamShare = 16 << 20;

  // The most transfers `base` may carry now.
  std::size_t MaxTransfers(const std::string& base) const;
  // Bytes wanted in flight now.
  std::int64_t TargetBytes(Clock::time_point now);
  // The rate and the time to a first byte it goes by; 0 before the first measurement.
  double Rate(Clock::time_point now);
  std::chrono::microseconds FirstByteTime() const;
  Protocol ProtocolOf(const std::string& base) const;
  // `running` transfers run to `base` as one of them is answered; at kMaxStreams without
  // libcurl having found the connection full, the server's limit is no lower than the engine's.
  void OnRunning(const std::string& base, std::size_t running);
  // More transfers run to a server that multiplexes than it is known to allow: more than a first
  // flight while its stream limit is not known, or more than its limit (started before it was
  // known). Until they fit, transfers beyond the limit must wait for a stream instead of opening
  // more connections, which the server would see as more streams than it allows. `running`
  // tells the transfers running to a base address.
  bool MustShareOneConnection(const std::function<std::size_t(const std::string&)>& running) const;

 private:
  struct Server {
    Protocol protocol = Protocol::kUnknown;
    std::size_t streamLimit = kMaxStreams;
    bool limitKnown = false;
  };
  struct Sample {
    Clock::time_point at;
    double value;
  };
  // Drops samples older than the window.
  void Expire(Clock::time_point now);

  std::map<std::string, Server> servers_;
  // Bytes of the current slice, and the rates of the slices that ended (bytes per second).
  Clock::time_point sliceStart_{};
  std::int64_t sliceBytes_ = 0;
  std::deque<Sample> rates_;
  double distance_ = 0;  // seconds from a request to its first byte, the engine goes by
  std::int64_t rateLimit_ = 0;
};

}  // namespace transfer
