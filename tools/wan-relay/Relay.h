// The relay's event loop: one thread, one epoll set, every connection's two directions pumped
// on each wake-up; a timer wakes it at the next release, acknowledgement or room in the
// bottleneck. Everything here belongs to the thread that calls Run.
#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "RelayOptions.h"
#include "RelayPipe.h"
#include "SharedLink.h"

namespace wan_relay {

class Relay {
 public:
  explicit Relay(const RelayOptions& options);
  Relay(const Relay&) = delete;
  Relay& operator=(const Relay&) = delete;
  ~Relay();

  // Opens the listening socket, the timer and the log; returns what failed, empty when all
  // is ready.
  std::string Open();
  std::uint16_t port() const { return port_; }
  // Relays until SIGINT or SIGTERM; returns the exit code.
  int Run();

 private:
  // Which socket of a connection an event is for.
  enum class Side : std::uint64_t {
    kClient = 0,  // the accepted socket
    kServer = 1,  // the socket toward the target
  };
  struct Endpoint {
    int fd = -1;
    bool readable = true;      // no read has met EAGAIN since the last readiness event
    bool writable = true;      // no write has met EAGAIN since the last readiness event
    bool hungUp = false;       // epoll reported a clean hang-up of both ways
    bool shutDown = false;     // the relay has shut down its writing side
    std::uint32_t events = 0;  // what epoll watches for now
    bool watched = false;      // registered with epoll
  };
  struct Connection {
    Connection(std::uint64_t id, const LinkShape& shape, SharedLink& link, Clock::time_point now);
    std::uint64_t id;
    Endpoint client;
    Endpoint server;
    bool connecting = true;  // the connect toward the target has not finished
    bool failed = false;
    RelayPipe up;    // client to server
    RelayPipe down;  // server to client
  };

  void Accept(Clock::time_point now);
  void OnEvent(std::uint64_t tag, std::uint32_t events);
  // Moves what can move on one connection; returns false once it is to be closed.
  bool Pump(Connection& connection, Clock::time_point now);
  void PumpPipe(Connection& connection, RelayPipe& pipe, Endpoint& source, bool sourceOpen,
                Endpoint& destination, bool destinationOpen, Clock::time_point now);
  void Watch(Connection& connection, Side side, Endpoint& endpoint, std::uint32_t events);
  // The next time a connection needs the loop without a socket event; now when it has work
  // left that a socket event will not announce.
  std::optional<Clock::time_point> NextWake(const Connection& connection,
                                            Clock::time_point now) const;
  void Close(Connection& connection);
  void ArmTimer(std::optional<Clock::time_point> at);
  void LogLine(const char* event, const Connection& connection);

  RelayOptions options_;
  LinkShape shape_;
  SharedLink link_;
  int listen_ = -1;
  int epoll_ = -1;
  int timer_ = -1;
  int signals_ = -1;
  std::uint16_t port_ = 0;
  std::FILE* log_ = nullptr;
  std::map<std::uint64_t, std::unique_ptr<Connection>> connections_;
  std::uint64_t nextId_ = 1;
  std::uint64_t rotor_ = 0;  // the connection pumped first on the next wake-up, for fairness
  std::vector<char> scratch_;
  std::uint64_t totalUp_ = 0;
  std::uint64_t totalDown_ = 0;
  std::uint64_t totalConnections_ = 0;
};

}  // namespace wan_relay
