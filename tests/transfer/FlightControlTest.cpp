// How many transfers the engine keeps in flight, on simulated links and servers.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "transfer/FlightControl.h"

namespace {

using namespace std::chrono_literals;
using transfer::FlightControl;

constexpr const char* kBase = "https://cdn.example/files/";

// A link of `rate` bytes per second and `distance` round trip with a queue in front of it: the
// bytes in flight arrive at the rate they fill, and what the link cannot carry waits in the
// queue, which lengthens the time to a first byte. The engine keeps the bytes it targets in
// flight; returns the target after `seconds`.
std::int64_t Settle(FlightControl& flight, double rate, double distance, double seconds) {
  auto now = FlightControl::Clock::time_point{} + 1000s;
  constexpr auto kStep = 10ms;
  const double step = std::chrono::duration<double>(kStep).count();
  flight.OnProtocol(kBase, true);
  flight.OnFirstByte(std::chrono::microseconds(static_cast<std::int64_t>(distance * 1e6)), 0, now);
  for (double t = 0; t < seconds; t += step) {
    const double inFlight = static_cast<double>(flight.TargetBytes(now));
    const double carried = std::min(inFlight / distance, rate);
    const double queued = std::max(0.0, inFlight - rate * distance);
    flight.OnBytes(static_cast<std::int64_t>(carried * step));
    flight.OnFirstByte(
        std::chrono::microseconds(static_cast<std::int64_t>((distance + queued / rate) * 1e6)),
        static_cast<std::int64_t>(inFlight), now);
    now += kStep;
  }
  return flight.TargetBytes(now);
}

TEST(FlightControlTest, TheTargetSettlesNearTwiceTheLinksProductWithoutRunningAway) {
  struct Case {
    const char* link;
    double rate;      // bytes per second
    double distance;  // seconds
  } cases[] = {
      {"40 ms, 200 Mbit/s", 25e6, 0.040},
      {"150 ms, 50 Mbit/s", 6.25e6, 0.150},
      {"10 ms, 1 Gbit/s", 125e6, 0.010},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    FlightControl flight;
    // Longer than any window of the figures: the queue a full link keeps must not creep in.
    const auto target = static_cast<double>(Settle(flight, c.rate, c.distance, 150));
    const double product = c.rate * c.distance;
    std::printf("%s: product %.2f MiB, target %.2f MiB\n", c.link, product / (1 << 20),
                target / (1 << 20));
    EXPECT_GE(target, 1.5 * product) << "the link is not full";
    EXPECT_LE(target, 3.0 * product) << "the queue counted as distance";
  }
}

TEST(FlightControlTest, ALimitSetsTheTargetInsteadOfTheLink) {
  FlightControl flight;
  flight.SetRateLimit(1020 * 1000);  // about 1 MB/s
  // A link of 25 MB/s at 150 ms: the limit needs 150 KB in flight, twice that is kept.
  const auto target = static_cast<double>(Settle(flight, 25e6, 0.150, 5));
  EXPECT_NEAR(target, 2 * 1020e3 * 0.150, 0.1 * 1020e3 * 0.150);
}

TEST(FlightControlTest, WhatAServerAllows) {
  const auto now = FlightControl::Clock::time_point{} + 1000s;
  FlightControl flight;
  // Nothing known: a first flight of a few small files, or five segments of a large one.
  EXPECT_TRUE(flight.MayStart(kBase, 5, 5, 40000, now));
  EXPECT_FALSE(flight.MayStart(kBase, 6, 6, 48000, now));
  EXPECT_TRUE(flight.MayStart(kBase, 4, 4, 16 << 20, now));
  EXPECT_FALSE(flight.MayStart(kBase, 5, 5, 20 << 20, now));
  flight.OnFirstByte(40ms, 0, now);

  flight.OnProtocol(kBase, false);  // HTTP/1.1: one connection per transfer, six at most
  EXPECT_EQ(flight.MaxTransfers(kBase), transfer::kHttp1Transfers);
  EXPECT_FALSE(flight.MayStart(kBase, 6, 6, 0, now));

  flight.OnProtocol(kBase, true);
  EXPECT_EQ(flight.MaxTransfers(kBase), transfer::kMaxStreams);
  auto running = [](std::size_t count) { return [count](const std::string&) { return count; }; };
  EXPECT_FALSE(flight.MustShareOneConnection(running(transfer::kFirstFlight)));
  EXPECT_TRUE(flight.MustShareOneConnection(running(transfer::kFirstFlight + 1)))
      << "its stream limit is not known yet";
  flight.OnStreamLimit(kBase, 16);
  EXPECT_EQ(flight.MaxTransfers(kBase), 16u);
  EXPECT_TRUE(flight.MustShareOneConnection(running(40))) << "started before it was known";
  EXPECT_FALSE(flight.MustShareOneConnection(running(16)));
  EXPECT_FALSE(flight.MayStart(kBase, 16, 16, 0, now));

  // A server that takes as many streams as the engine runs needs no learning.
  FlightControl other;
  other.OnProtocol(kBase, true);
  other.OnRunning(kBase, transfer::kMaxStreams);
  EXPECT_FALSE(other.MustShareOneConnection(running(transfer::kMaxStreams)));
}

}  // namespace
