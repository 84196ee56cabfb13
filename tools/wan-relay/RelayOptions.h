// The relay's command line.
#pragma once

#include <sys/socket.h>

#include <cstdint>
#include <string>

namespace wan_relay {

struct RelayOptions {
  std::uint16_t listenPort = 0;      // on 127.0.0.1; 0: any free port (printed)
  std::string target;                // host:port as given
  sockaddr_storage targetAddress{};  // loopback only
  socklen_t targetLength = 0;
  double roundTripMs = 0;        // split evenly between the two directions
  double rateMbit = 0;           // download direction, shared; 0: unlimited
  std::uint64_t queueBytes = 0;  // the bottleneck's queue; 0: one bandwidth-delay product
  int socketBuffer = 64 << 10;   // SO_RCVBUF and SO_SNDBUF of the relay's sockets
  std::uint64_t initialWindow = 10 * 1448;  // ten segments, as TCP starts on Linux
  std::uint64_t largestWindow = 4 << 20;
  std::string logPath;  // a line per connection opened and closed
};

extern const char kRelayUsage[];

// Reads the arguments; returns what was wrong with them, empty when they are fine.
std::string ParseRelayOptions(int argc, char** argv, RelayOptions& options);

}  // namespace wan_relay
