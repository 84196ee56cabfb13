/*
 * Relays TCP connections from a loopback port to one target address, passing each direction
 * through its own RelayPipe, which decides how much may be read and when bytes may be written.
 * Open must succeed before Run, which loops on one epoll set. Each turn pumps the connections,
 * closes the finished ones, works out the earliest moment something is due, then waits. Events
 * move no bytes themselves: OnEvent only sets readable, writable or failed flags, and the next
 * turn's Pump acts on them. Those flags stay set until a read or write would block, so epoll is
 * asked only for what a connection lacks.
 */
#include "Relay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>

namespace wan_relay {

namespace {

// epoll tags of the loop's own descriptors; a connection's sockets are (id << 2) | side.
constexpr std::uint64_t kListenTag = 0;
// Connection tags share the number space with these three. An id of 0 would give tags 0 and 1 and
// be taken for the listener or the timer, so ids must start at 1, whose lowest tag is 4.
constexpr std::uint64_t kTimerTag = 1;
constexpr std::uint64_t kSignalTag = 2;
// Reads and writes per direction per wake-up before the other connections get their turn.
constexpr int kRoundsPerPump = 8;
// 262,144 bytes, allocated once per relay and used for the reads of all connections in turn.
constexpr std::size_t kScratchSize = 256 << 10;
constexpr int kEventsPerWait = 256;

// Wall time can jump when the system clock is set, so it only stamps log lines; scheduling uses
// the steady clock.
long long WallNanoseconds() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<long long>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

void TuneSocket(int fd, int buffer) {
  ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
  // The relay itself is the wire: it never holds a small write back.
  const int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// A failed connection is reset on both sides, so neither end takes a cut answer for a whole one.
void CloseWithReset(int fd) {
  // A descriptor of -1 was never opened or is already closed.
  if (fd < 0) return;
  // Linger switched on with a timeout of zero makes close drop unsent data and send RST instead of
  // the usual FIN.
  const linger abort{1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
  ::close(fd);
}

// Bit 0 tells the sides apart and the id starts at bit 2: id 5 on the server side gives 5 * 4 + 1
// = 21, and OnEvent gets back 21 >> 2 = 5 and 21 & 1 = 1. Side's values must therefore match that
// bit, with the server odd.
std::uint64_t Tag(std::uint64_t id, std::uint64_t side) { return (id << 2) | side; }

}  // namespace

Relay::Connection::Connection(std::uint64_t connectionId, const LinkShape& shape, SharedLink& link,
                              Clock::time_point now)
    : id(connectionId),
      up(Direction::kUpload, shape, link, now),
      down(Direction::kDownload, shape, link, now) {}

Relay::Relay(const RelayOptions& options)
    : options_(options),
      link_(options.rateMbit * 1e6 / 8, options.queueBytes),
      scratch_(kScratchSize) {
  // Each direction bears half the round trip. The halving is done in floating-point milliseconds,
  // so 15 ms becomes 7.5 ms and is cut only to the clock's own tick.
  shape_.oneWay = std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double, std::milli>(options.roundTripMs / 2));
  shape_.initialWindow = options.initialWindow;
  shape_.largestWindow = options.largestWindow;
}

Relay::~Relay() {
  // Connections go first because Close still writes a line to the log, which is closed last.
  for (auto& [id, connection] : connections_) Close(*connection);
  for (const int fd : {listen_, epoll_, timer_, signals_}) {
    if (fd >= 0) ::close(fd);
  }
  if (log_) std::fclose(log_);
}

// Returns an empty string on success and otherwise the text of the error. After a failure the
// descriptors opened so far stay in the members, and the destructor closes them.
std::string Relay::Open() {
  listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (listen_ < 0) return std::string("socket: ") + std::strerror(errno);
  const int on = 1;
  ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  // Accepted sockets take their buffers from here, before the handshake sets the window scale.
  TuneSocket(listen_, options_.socketBuffer);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(options_.listenPort);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(listen_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listen_, 512) != 0) {
    return "listen on 127.0.0.1:" + std::to_string(options_.listenPort) + ": " +
           std::strerror(errno);
  }
  // With a listen port of 0 the kernel picks a free one, so the real port is read back from the
  // socket.
  socklen_t length = sizeof address;
  ::getsockname(listen_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);

  epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
  timer_ = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
  // The stop signals must be blocked, or their default action would end the process before
  // signalfd could hand them to the loop. Ignoring SIGPIPE turns a write to a closed peer into an
  // error return that fails just that connection.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  ::sigprocmask(SIG_BLOCK, &stop, nullptr);
  ::signal(SIGPIPE, SIG_IGN);
  signals_ = ::signalfd(-1, &stop, SFD_NONBLOCK | SFD_CLOEXEC);
  if (epoll_ < 0 || timer_ < 0 || signals_ < 0)
    return std::string("epoll: ") + std::strerror(errno);
  for (const auto& [fd, tag] : {std::pair{listen_, kListenTag}, std::pair{timer_, kTimerTag},
                                std::pair{signals_, kSignalTag}}) {
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u64 = tag;
    ::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &event);
  }
  if (!options_.logPath.empty()) {
    log_ = std::fopen(options_.logPath.c_str(), "w");
    if (!log_) return options_.logPath + ": " + std::strerror(errno);
    // Line buffering passes each finished line on at once, so the log can be followed while the
    // relay runs.
    std::setvbuf(log_, nullptr, _IOLBF, 0);
  }
  return {};
}

// Takes connections until accept4 has no more to give. Each one starts its connect to the target
// without waiting for it, and is first pumped on Run's next turn.
void Relay::Accept(Clock::time_point now) {
  for (;;) {
    const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return;  // EAGAIN, or out of descriptors: the rest wait in the backlog
    TuneSocket(fd, options_.socketBuffer);
    const int server =
        ::socket(options_.targetAddress.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    // Without a second socket there is nothing to relay to, so the accepted client is reset at
    // once and leaves no log line.
    if (server < 0) {
      CloseWithReset(fd);
      return;
    }
    TuneSocket(server, options_.socketBuffer);
    auto connection = std::make_unique<Connection>(nextId_++, shape_, link_, now);
    connection->client.fd = fd;
    connection->server.fd = server;
    if (::connect(server, reinterpret_cast<const sockaddr*>(&options_.targetAddress),
                  options_.targetLength) == 0) {
      connection->connecting = false;
    } else if (errno == EINPROGRESS) {
      connection->server.writable = false;  // the connect ends with the first EPOLLOUT
    } else {
      // The connection is still logged and stored, so that Pump refuses it on the next turn and
      // Close resets the client by the normal route.
      connection->failed = true;
    }
    ++totalConnections_;
    LogLine("open", *connection);
    // The sockets join epoll only after connect has been called, because Linux reports a hang-up
    // on a TCP socket that is not yet connecting, and OnEvent would count that as a failure. No
    // events are requested here, yet errors and hang-ups are reported regardless; Watch adds the
    // rest.
    for (const Side side : {Side::kClient, Side::kServer}) {
      Endpoint& endpoint = side == Side::kClient ? connection->client : connection->server;
      epoll_event event{};
      event.data.u64 = Tag(connection->id, static_cast<std::uint64_t>(side));
      ::epoll_ctl(epoll_, EPOLL_CTL_ADD, endpoint.fd, &event);
      endpoint.watched = true;
    }
    connections_.emplace(connection->id, std::move(connection));
  }
}

void Relay::OnEvent(std::uint64_t tag, std::uint32_t events) {
  const auto found = connections_.find(tag >> 2);
  // Ids come from a counter that only goes up, so a tag whose connection is gone finds nothing
  // rather than a newer connection.
  if (found == connections_.end()) return;
  Connection& connection = *found->second;
  Endpoint& endpoint = (tag & 1) ? connection.server : connection.client;
  if (events & EPOLLIN) endpoint.readable = true;
  if (events & EPOLLOUT) endpoint.writable = true;
  if (!(events & (EPOLLHUP | EPOLLERR))) return;
  // A hang-up before this side was shut down is a reset or a refused connect.
  if ((events & EPOLLERR) || !endpoint.shutDown) {
    connection.failed = true;
    return;
  }
  // Both ways closed cleanly: what is left reads without waiting, so epoll is no more needed
  // (it would report the hang-up on every wait).
  endpoint.hungUp = true;
  // Set even without EPOLLIN: with the socket out of epoll no later event could set it, and the
  // pipe must still read up to the end of the stream.
  endpoint.readable = true;
  ::epoll_ctl(epoll_, EPOLL_CTL_DEL, endpoint.fd, nullptr);
  endpoint.watched = false;
}

// Moves bytes one way, from source to destination, until a round makes no progress or the rounds
// run out. Work left over is not lost, as NextWake finds it and asks for another turn at once. An
// end that is not open, such as the server during its connect, is left untouched.
void Relay::PumpPipe(Connection& connection, RelayPipe& pipe, Endpoint& source, bool sourceOpen,
                     Endpoint& destination, bool destinationOpen, Clock::time_point now) {
  for (int round = 0; round < kRoundsPerPump; ++round) {
    bool moved = false;
    pipe.Advance(now);
    while (destinationOpen && destination.writable && pipe.HasWritable()) {
      const IoStatus status = pipe.WriteTo(destination.fd, now);
      if (status == IoStatus::kFailed) {
        connection.failed = true;
        return;
      }
      // Stays false until OnEvent sees EPOLLOUT, which Watch requests while the pipe has bytes to
      // write.
      if (status == IoStatus::kWouldBlock) destination.writable = false;
      moved = true;
    }
    if (sourceOpen && source.readable && pipe.Allowance(now) > 0) {
      const IoStatus status = pipe.ReadFrom(source.fd, scratch_, now);
      if (status == IoStatus::kFailed) {
        connection.failed = true;
        return;
      }
      // A read that would block is no progress, so a round that did nothing else ends the loop.
      if (status == IoStatus::kWouldBlock) {
        source.readable = false;
      } else {
        moved = true;
      }
    }
    if (!moved) break;
  }
  // The sender's end of stream is passed on as a half-close once the pipe has finished; the
  // opposite direction can go on carrying data. The flag keeps shutdown to one call and tells
  // OnEvent that a later hang-up is a clean one.
  if (destinationOpen && pipe.Finished() && !destination.shutDown) {
    ::shutdown(destination.fd, SHUT_WR);
    destination.shutDown = true;
  }
}

// Returns false when the connection is over, either failed or finished both ways; Run then closes
// it, and the failed flag decides between a reset and a normal close.
bool Relay::Pump(Connection& connection, Clock::time_point now) {
  // A non-blocking connect reports its end by turning writable whether it worked or not, and
  // SO_ERROR holds the outcome: 0 for success, otherwise the reason.
  if (connection.connecting && connection.server.writable) {
    int error = 0;
    socklen_t length = sizeof error;
    ::getsockopt(connection.server.fd, SOL_SOCKET, SO_ERROR, &error, &length);
    connection.failed = connection.failed || error != 0;
    connection.connecting = false;
  }
  if (connection.failed) return false;
  const bool connected = !connection.connecting;
  // The client may be read before the server is connected; those bytes wait in the pipe, up to its
  // allowance.
  PumpPipe(connection, connection.up, connection.client, true, connection.server, connected, now);
  if (connection.failed) return false;
  PumpPipe(connection, connection.down, connection.server, connected, connection.client, true, now);
  if (connection.failed) return false;
  if (connection.up.Finished() && connection.down.Finished()) return false;

  // Epoll is level-triggered here, so asking for a state nobody will act on would wake the loop
  // again and again. EPOLLIN is left out when the socket is already known readable or the pipe has
  // no allowance, and EPOLLOUT when there is nothing to write.
  const auto wants = [now](const RelayPipe& reading, const Endpoint& source,
                           const RelayPipe& writing, const Endpoint& destination) {
    std::uint32_t events = 0;
    if (!reading.sourceEnded() && !source.readable && reading.Allowance(now) > 0) events |= EPOLLIN;
    if (writing.HasWritable() && !destination.writable) events |= EPOLLOUT;
    return events;
  };
  Watch(connection, Side::kClient, connection.client,
        wants(connection.up, connection.client, connection.down, connection.client));
  Watch(connection, Side::kServer, connection.server,
        connected ? wants(connection.down, connection.server, connection.up, connection.server)
                  : static_cast<std::uint32_t>(EPOLLOUT));
  return true;
}

void Relay::Watch(Connection& connection, Side side, Endpoint& endpoint, std::uint32_t events) {
  // An unwatched endpoint has left the epoll set, where a change would fail, and an unchanged mask
  // needs no system call.
  if (!endpoint.watched || endpoint.events == events) return;
  epoll_event event{};
  event.events = events;
  event.data.u64 = Tag(connection.id, static_cast<std::uint64_t>(side));
  ::epoll_ctl(epoll_, EPOLL_CTL_MOD, endpoint.fd, &event);
  endpoint.events = events;
}

// Tells when this connection next needs a turn without any socket event: now if a pump stopped
// with work still possible, otherwise the earlier of the two pipes' next events, or nothing if
// neither has one.
std::optional<Clock::time_point> Relay::NextWake(const Connection& connection,
                                                 Clock::time_point now) const {
  const bool connected = !connection.connecting;
  const auto leftOver = [now](const RelayPipe& pipe, const Endpoint& source, bool sourceOpen,
                              const Endpoint& destination, bool destinationOpen) {
    return (sourceOpen && source.readable && !pipe.sourceEnded() && pipe.Allowance(now) > 0) ||
           (destinationOpen && destination.writable && pipe.HasWritable());
  };
  if (leftOver(connection.up, connection.client, true, connection.server, connected) ||
      leftOver(connection.down, connection.server, connected, connection.client, true)) {
    return now;
  }
  std::optional<Clock::time_point> next = connection.up.NextEvent(now);
  if (const auto down = connection.down.NextEvent(now); down && (!next || *down < *next)) {
    next = down;
  }
  return next;
}

// Adds the connection's bytes to the totals, logs it and closes both sockets. It leaves the map
// entry alone, since the destructor calls it while iterating; Run erases the entry afterwards.
void Relay::Close(Connection& connection) {
  totalUp_ += connection.up.bytesWritten();
  totalDown_ += connection.down.bytesWritten();
  LogLine(connection.failed ? "reset" : "close", connection);
  if (connection.failed) {
    CloseWithReset(connection.client.fd);
    CloseWithReset(connection.server.fd);
  } else {
    ::close(connection.client.fd);
    ::close(connection.server.fd);
  }
  connection.client.fd = connection.server.fd = -1;
}

// Sets the timer to an absolute time, or disarms it when there is none. A time of 12.345 s becomes
// 12 s and 345,000,000 ns; one already past fires at once.
void Relay::ArmTimer(std::optional<Clock::time_point> at) {
  itimerspec when{};
  if (at) {
    const auto since = at->time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
    when.it_value.tv_sec = seconds.count();
    when.it_value.tv_nsec = static_cast<long>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds).count());
    // An all-zero value would disarm the timer instead of firing it.
    if (when.it_value.tv_sec == 0 && when.it_value.tv_nsec == 0) when.it_value.tv_nsec = 1;
  }
  // steady_clock is CLOCK_MONOTONIC, the timer's clock.
  ::timerfd_settime(timer_, TFD_TIMER_ABSTIME, &when, nullptr);
}

void Relay::LogLine(const char* event, const Connection& connection) {
  if (!log_) return;
  std::fprintf(log_, "%lld %s %llu up %llu down %llu\n", WallNanoseconds(), event,
               static_cast<unsigned long long>(connection.id),
               static_cast<unsigned long long>(connection.up.bytesWritten()),
               static_cast<unsigned long long>(connection.down.bytesWritten()));
}

int Relay::Run() {
  std::array<epoll_event, kEventsPerWait> events{};
  for (;;) {
    const Clock::time_point now = Clock::now();
    std::optional<Clock::time_point> wake;
    std::vector<std::uint64_t> done;
    // Round robin: each wake-up starts one connection further, so a full bottleneck's room
    // does not always go to the same connection.
    auto start = connections_.lower_bound(rotor_);
    for (std::size_t i = 0; i < connections_.size(); ++i, ++start) {
      if (start == connections_.end()) start = connections_.begin();
      Connection& connection = *start->second;
      if (!Pump(connection, now)) {
        // Erasing here would invalidate the iterator the loop stands on, so finished ids are
        // collected and removed after it.
        done.push_back(connection.id);
        continue;
      }
      const auto next = NextWake(connection, now);
      if (next && (!wake || *next < *wake)) wake = next;
    }
    if (start != connections_.end()) rotor_ = start->first + 1;
    for (const std::uint64_t id : done) {
      Close(*connections_.at(id));
      connections_.erase(id);
    }
    int timeout = -1;
    // The clock is read again because pumping took time; a wake-up that has come due meanwhile
    // makes epoll_wait only poll, without setting the timer.
    if (wake && *wake <= Clock::now()) {
      timeout = 0;
    } else {
      ArmTimer(wake);
    }
    const int count = ::epoll_wait(epoll_, events.data(), kEventsPerWait, timeout);
    // An interrupted wait gives a count of -1, so the event loop below runs zero times and the
    // next turn starts.
    if (count < 0 && errno != EINTR) return 1;
    for (int i = 0; i < count; ++i) {
      const std::uint64_t tag = events[i].data.u64;
      if (tag == kListenTag) {
        Accept(Clock::now());
      } else if (tag == kTimerTag) {
        std::uint64_t expired = 0;
        // Reading clears the expiry; left unread, the timer would stay ready and every wait would
        // return at once.
        [[maybe_unused]] const ssize_t got = ::read(timer_, &expired, sizeof expired);
      } else if (tag == kSignalTag) {
        // Close has already counted the ended connections, so only the live ones are added before
        // the totals are printed.
        for (const auto& [id, connection] : connections_) {
          totalUp_ += connection->up.bytesWritten();
          totalDown_ += connection->down.bytesWritten();
        }
        std::fprintf(stderr, "wan-relay: %llu connections, %llu bytes up, %llu bytes down\n",
                     static_cast<unsigned long long>(totalConnections_),
                     static_cast<unsigned long long>(totalUp_),
                     static_cast<unsigned long long>(totalDown_));
        return 0;
      } else {
        OnEvent(tag, events[i].events);
      }
    }
  }
}

}  // namespace wan_relay
