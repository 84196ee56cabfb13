/*
 * Turns the command line into a filled RelayOptions, or into a line saying what is wrong. Names
 * and values are taken in pairs, and each value is checked and written at once, so a repeated
 * option keeps its last value. What depends on several options is settled after the last pair,
 * which leaves their order free. After an error the options may be partly filled, so main stops at
 * any non-empty result.
 */
#include "RelayOptions.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace wan_relay {

// The defaults in parentheses are written by hand from the initialisers in RelayOptions, in each
// option's own unit: 64 << 10 bytes reads as 64 KiB, 4 << 20 as 4096. Change both together.
const char kRelayUsage[] =
    "usage: wan-relay --target HOST:PORT [--listen PORT] [--rtt MS] [--rate MBIT]\n"
    "                 [--queue KIB] [--buffer KIB] [--initial-window BYTES] [--window KIB]\n"
    "                 [--log FILE]\n"
    "  Relays TCP from 127.0.0.1:PORT to a loopback target as across a wide-area link.\n"
    "  --rtt MS              round trip in milliseconds, half of it in each direction (0)\n"
    "  --rate MBIT           rate of the download direction (target to client) in Mbit/s,\n"
    "                        shared by all connections; 0 is unlimited (0)\n"
    "  --queue KIB           the bottleneck's queue; the relay stops reading the target\n"
    "                        beyond it (one bandwidth-delay product, at least 64)\n"
    "  --buffer KIB          SO_RCVBUF and SO_SNDBUF of the relay's sockets (64)\n"
    "  --initial-window N    the sender's first window in bytes; 0: no slow start (14480)\n"
    "  --window KIB          the largest window a connection may have in flight (4096)\n"
    "  --log FILE            a line per connection opened and closed, with its bytes\n"
    "  --listen 0 picks a free port; the first line printed names the port.\n";

namespace {

// from_chars stops at the first character it cannot use, so the end is compared too: "12.5"
// passes, "20ms" does not. The comparison with 0 refuses negative numbers and NaN.
bool ParseNumber(std::string_view text, double& value) {
  if (text.empty()) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() && value >= 0;
}

// With an unsigned value from_chars takes no minus sign, and a number past 64 bits is an error
// instead of wrapping round.
bool ParseWhole(std::string_view text, std::uint64_t& value) {
  if (text.empty()) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

// Only loopback addresses: the relay never reaches another machine.
bool ParseLoopbackTarget(const std::string& target, RelayOptions& options) {
  // The last colon starts the port, so an IPv6 host keeps its own colons: "::1:8080" splits into
  // "::1" and 8080.
  const std::size_t colon = target.rfind(':');
  if (colon == std::string::npos) return false;
  std::string host = target.substr(0, colon);
  std::uint64_t port = 0;
  if (!ParseWhole(std::string_view(target).substr(colon + 1), port) || port == 0 || port > 65535) {
    return false;
  }
  // inet_pton reads numeric addresses only and no name is looked up, so localhost is always the
  // IPv4 one.
  if (host == "localhost") host = "127.0.0.1";
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  sockaddr_in v4{};
  sockaddr_in6 v6{};
  if (inet_pton(AF_INET, host.c_str(), &v4.sin_addr) == 1) {
    if ((ntohl(v4.sin_addr.s_addr) >> 24) != 127) return false;
    v4.sin_family = AF_INET;
    v4.sin_port = htons(static_cast<std::uint16_t>(port));
    std::memcpy(&options.targetAddress, &v4, sizeof v4);
    options.targetLength = sizeof v4;
    return true;
  }
  if (inet_pton(AF_INET6, host.c_str(), &v6.sin6_addr) == 1) {
    if (!IN6_IS_ADDR_LOOPBACK(&v6.sin6_addr)) return false;
    v6.sin6_family = AF_INET6;
    v6.sin6_port = htons(static_cast<std::uint16_t>(port));
    std::memcpy(&options.targetAddress, &v6, sizeof v6);
    options.targetLength = sizeof v6;
    return true;
  }
  return false;
}

}  // namespace

std::string ParseRelayOptions(int argc, char** argv, RelayOptions& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view name = argv[i];
    // Every option takes a value, so a name in last place is reported here, even an unknown one.
    if (i + 1 >= argc) return std::string(name) + " wants a value";
    const std::string value = argv[++i];
    double number = 0;
    std::uint64_t whole = 0;
    if (name == "--target") {
      options.target = value;
      if (!ParseLoopbackTarget(value, options)) {
        return "--target wants a loopback HOST:PORT (127.0.0.0/8, ::1 or localhost)";
      }
    } else if (name == "--listen") {
      if (!ParseWhole(value, whole) || whole > 65535) return "--listen wants a port";
      options.listenPort = static_cast<std::uint16_t>(whole);
    } else if (name == "--rtt") {
      if (!ParseNumber(value, number)) return "--rtt wants milliseconds";
      options.roundTripMs = number;
    } else if (name == "--rate") {
      if (!ParseNumber(value, number)) return "--rate wants Mbit/s";
      options.rateMbit = number;
    } else if (name == "--queue") {
      if (!ParseWhole(value, whole) || whole == 0) return "--queue wants KiB";
      options.queueBytes = whole << 10;
    } else if (name == "--buffer") {
      // The limit of 1 << 20 KiB keeps the shift inside an int: it gives 1073741824 bytes, below
      // 2147483647.
      if (!ParseWhole(value, whole) || whole == 0 || whole > (1 << 20)) return "--buffer wants KiB";
      options.socketBuffer = static_cast<int>(whole << 10);
    } else if (name == "--initial-window") {
      if (!ParseWhole(value, whole)) return "--initial-window wants bytes";
      options.initialWindow = whole;
    } else if (name == "--window") {
      if (!ParseWhole(value, whole) || whole == 0) return "--window wants KiB";
      options.largestWindow = whole << 10;
    } else if (name == "--log") {
      options.logPath = value;
    } else {
      return "unknown option " + std::string(name);
    }
  }
  // The length is set only by a target that parsed, so 0 means that --target was not given.
  if (options.targetLength == 0) return "--target is needed";
  if (options.queueBytes == 0) {
    // Megabits to bytes per second, times the round trip in seconds: 100 Mbit/s and 40 ms give
    // 12500000 * 0.04 = 500000 bytes. At 10 Mbit/s and 20 ms the product is 25000, so the floor of
    // 65536 holds; an unlimited rate gives 0 and the floor as well.
    const double product = options.rateMbit * 1e6 / 8 * options.roundTripMs / 1000;
    options.queueBytes = std::max<std::uint64_t>(64 << 10, static_cast<std::uint64_t>(product));
  }
  return {};
}

}  // namespace wan_relay
