// The wide-area relay as a real process between a loopback client and server: the lower
// bounds its delay and shared rate must hold, and its back-pressure toward the server.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/ChildProcess.h"
#include "support/TempFolder.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing_support::ChildProcess;
using testing_support::ReadText;
using testing_support::TempFolder;
using testing_support::WaitFor;
using testing_support::WaitForSteady;

constexpr int kSmallBuffer = 64 << 10;

int ListenOnLoopback(std::uint16_t& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      ::listen(fd, 16) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return -1;
  }
  port = ntohs(address.sin_port);
  return fd;
}

// A server on loopback: each connection sends an 8-byte count and gets that many bytes back,
// then the server closes it. It counts the bytes its sockets took from it, and with a small
// send buffer that is close to what has left it.
class CountingServer {
 public:
  CountingServer() : listen_(ListenOnLoopback(port_)), acceptor_([this] { AcceptAll(); }) {}
  ~CountingServer() {
    stop_ = true;
    ::shutdown(listen_, SHUT_RDWR);
    acceptor_.join();
    std::lock_guard lock(mutex_);
    for (std::thread& worker : workers_) worker.join();
    ::close(listen_);
  }
  std::uint16_t port() const { return port_; }
  std::uint64_t sent() const { return sent_; }

 private:
  void AcceptAll() {
    for (;;) {
      const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0 || stop_) {
        if (fd >= 0) ::close(fd);
        return;
      }
      std::lock_guard lock(mutex_);
      workers_.emplace_back([this, fd] { Serve(fd); });
    }
  }
  void Serve(int fd) {
    ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &kSmallBuffer, sizeof kSmallBuffer);
    std::uint64_t wanted = 0;
    if (::recv(fd, &wanted, sizeof wanted, MSG_WAITALL) == sizeof wanted) {
      const std::vector<char> block(64 << 10, 'w');
      while (wanted > 0 && !stop_) {
        pollfd ready{fd, POLLOUT, 0};
        if (::poll(&ready, 1, 50) <= 0) continue;
        const ssize_t put = ::send(fd, block.data(), std::min<std::uint64_t>(wanted, block.size()),
                                   MSG_DONTWAIT | MSG_NOSIGNAL);
        if (put < 0 && errno != EAGAIN) break;
        if (put <= 0) continue;
        wanted -= static_cast<std::uint64_t>(put);
        sent_ += static_cast<std::uint64_t>(put);
      }
    }
    ::close(fd);
  }

  std::uint16_t port_ = 0;
  int listen_;
  std::atomic<bool> stop_{false};
  std::atomic<std::uint64_t> sent_{0};
  std::mutex mutex_;  // guards workers_ between the acceptor and the destructor
  std::vector<std::thread> workers_;
  std::thread acceptor_;
};

std::vector<std::string> OnAnyPort(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), {"--listen", "0"});
  return arguments;
}

// The relay started for one test; stopped with SIGTERM, which it must answer by exiting.
class RelayProcess {
 public:
  explicit RelayProcess(const std::vector<std::string>& arguments)
      : output_(folder_ / "relay.txt"), process_(WAN_RELAY_EXE, OnAnyPort(arguments), "", output_) {
    const std::string marker = "listening on 127.0.0.1:";
    WaitFor([&] { return ReadText(output_).find(marker) != std::string::npos; }, 10s);
    const std::string text = ReadText(output_);
    const std::size_t at = text.find(marker);
    if (at != std::string::npos) port_ = std::stoi(text.substr(at + marker.size()));
  }
  ~RelayProcess() {
    process_.Signal(SIGTERM);
    EXPECT_EQ(process_.Wait(10s), 0) << ReadText(output_);
  }
  std::uint16_t port() const { return port_; }

 private:
  TempFolder folder_;
  std::string output_;
  ChildProcess process_;
  std::uint16_t port_ = 0;
};

struct Exchange {
  Clock::time_point connected;
  Clock::time_point sent;
  Clock::time_point firstByte;
  Clock::time_point end;
  std::uint64_t received = 0;
};

int ConnectTo(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const timeval deadline{20, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &deadline, sizeof deadline);
  ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &kSmallBuffer, sizeof kSmallBuffer);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Asks for `size` bytes and reads them all (each read has a deadline of 20 s).
Exchange Fetch(std::uint16_t port, std::uint64_t size) {
  Exchange exchange;
  const int fd = ConnectTo(port);
  exchange.connected = Clock::now();
  if (fd < 0) return exchange;
  exchange.sent = Clock::now();
  ::send(fd, &size, sizeof size, MSG_NOSIGNAL);
  std::vector<char> buffer(256 << 10);
  for (;;) {
    const ssize_t got = ::recv(fd, buffer.data(), buffer.size(), 0);
    if (got <= 0) break;
    if (exchange.received == 0) exchange.firstByte = Clock::now();
    exchange.received += static_cast<std::uint64_t>(got);
  }
  exchange.end = Clock::now();
  ::close(fd);
  return exchange;
}

double Seconds(Clock::duration duration) { return std::chrono::duration<double>(duration).count(); }

// N bytes at the rate take N / rate, and the first of them a round trip after the request;
// the rate is one for all connections, so two transfers take twice as long together. Slow
// start is off: it alone would make these transfers take longer than the bounds.
TEST(WanRelayTest, TransfersTakeTheirBytesOverTheSharedRatePlusARoundTrip) {
  constexpr double kRoundTrip = 0.1;
  constexpr double kBytesPerSecond = 8e6 / 8;
  constexpr std::uint64_t kSize = 300'000;
  for (const int connections : {1, 2}) {
    SCOPED_TRACE(std::to_string(connections) + " connections");
    CountingServer server;
    RelayProcess relay({"--target", "127.0.0.1:" + std::to_string(server.port()), "--rtt", "100",
                        "--rate", "8", "--initial-window", "0"});
    ASSERT_NE(relay.port(), 0);
    std::vector<Exchange> exchanges(static_cast<std::size_t>(connections));
    const Clock::time_point start = Clock::now();
    std::vector<std::thread> clients;
    for (Exchange& exchange : exchanges) {
      clients.emplace_back([&exchange, &relay] { exchange = Fetch(relay.port(), kSize); });
    }
    for (std::thread& client : clients) client.join();
    Clock::time_point end = start;
    for (const Exchange& exchange : exchanges) {
      ASSERT_EQ(exchange.received, kSize);
      EXPECT_GE(Seconds(exchange.end - exchange.sent), kSize / kBytesPerSecond + kRoundTrip);
      end = std::max(end, exchange.end);
    }
    EXPECT_GE(Seconds(end - start), connections * kSize / kBytesPerSecond + kRoundTrip);
  }
}

// A request's answer comes a round trip after it was sent at the earliest, and a request sent
// at once after connecting waits for the handshake's round trip too.
TEST(WanRelayTest, AnAnswerComesNoSoonerThanARoundTrip) {
  CountingServer server;
  RelayProcess relay({"--target", "127.0.0.1:" + std::to_string(server.port()), "--rtt", "200"});
  ASSERT_NE(relay.port(), 0);
  for (int request = 0; request < 2; ++request) {
    const Exchange exchange = Fetch(relay.port(), 100);
    ASSERT_EQ(exchange.received, 100u);
    EXPECT_GE(Seconds(exchange.firstByte - exchange.sent), 0.2);
    EXPECT_GE(Seconds(exchange.firstByte - exchange.connected), 0.4);
  }
}

// A client that reads nothing stops the server soon: the relay holds about its queue and
// the sender's window, not the whole answer.
TEST(WanRelayTest, AReceiverThatStopsReadingStopsTheSender) {
  CountingServer server;
  RelayProcess relay(
      {"--target", "127.0.0.1:" + std::to_string(server.port()), "--rtt", "20", "--rate", "100"});
  ASSERT_NE(relay.port(), 0);
  const int fd = ConnectTo(relay.port());
  ASSERT_GE(fd, 0);
  const std::uint64_t size = 256ull << 20;
  ::send(fd, &size, sizeof size, MSG_NOSIGNAL);
  ASSERT_TRUE(WaitFor([&] { return server.sent() > 0; }, 10s));
  ASSERT_TRUE(WaitForSteady([&] { return server.sent(); }, 500ms, 20s))
      << "the server never stopped sending: " << server.sent() << " bytes";
  EXPECT_LT(server.sent(), 8u << 20) << "the relay went on reading what nobody receives";
  ::close(fd);
}

TEST(WanRelayTest, RefusesTargetsOffLoopbackAndBadNumbers) {
  TempFolder folder;
  const std::vector<std::vector<std::string>> refused = {
      {"--target", "10.1.2.3:80"},
      {"--target", "[2001:db8::1]:80"},
      {"--target", "127.0.0.1:0"},
      {"--target", "127.0.0.1:80", "--rtt", "-5"},
      {"--target", "127.0.0.1:80", "--rate"},
      {"--rtt", "40"},
  };
  for (const auto& arguments : refused) {
    ChildProcess relay(WAN_RELAY_EXE, arguments, "", folder / "out.txt");
    EXPECT_EQ(relay.Wait(10s), 2) << arguments[0] << " " << arguments[1];
  }
}

}  // namespace
