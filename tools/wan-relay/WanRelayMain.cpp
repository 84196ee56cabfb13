// wan-relay: a TCP relay on loopback that behaves like a wide-area link, for the benchmarks
// and the tests (network namespaces with netem are not available where they run). It relays
// bytes untouched, so TLS and HTTP/2 pass through. See RelayOptions.cpp for the options.
// Exit code 0 on SIGINT or SIGTERM, 2 on bad arguments, 1 when it cannot listen.
#include <cstdio>

#include "Relay.h"
#include "RelayOptions.h"

int main(int argc, char** argv) {
  wan_relay::RelayOptions options;
  const std::string error = wan_relay::ParseRelayOptions(argc, argv, options);
  if (!error.empty()) {
    std::fprintf(stderr, "wan-relay: %s\n%s", error.c_str(), wan_relay::kRelayUsage);
    return 2;
  }
  wan_relay::Relay relay(options);
  if (const std::string failed = relay.Open(); !failed.empty()) {
    std::fprintf(stderr, "wan-relay: %s\n", failed.c_str());
    return 1;
  }
  // The first line names the port (tests and scripts that asked for any port read it).
  std::printf(
      "wan-relay: listening on 127.0.0.1:%u, to %s, round trip %g ms, %g Mbit/s down, "
      "queue %llu bytes\n",
      relay.port(), options.target.c_str(), options.roundTripMs, options.rateMbit,
      static_cast<unsigned long long>(options.queueBytes));
  std::fflush(stdout);
  return relay.Run();
}
