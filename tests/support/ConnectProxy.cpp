/*
 * One thread accepts clients and hands each to a thread of its own, which reads the request head,
 * answers it and, for an accepted CONNECT, relays bytes until both directions are closed. Waits
 * for input are cut into short polls, so the threads notice the stop flag by themselves. One mutex
 * guards the results and the list of threads, and is held only for short updates, not during
 * network traffic.
 */
#include "support/ConnectProxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>

namespace testing_support {

namespace {

constexpr int kPollMs = 100;  // how often a waiting thread looks at the stop flag

// A send may take only part of the data, so the loop goes on with the rest. MSG_NOSIGNAL turns a
// closed peer into an error return; otherwise SIGPIPE would end the whole test process. On an
// error the remaining bytes are dropped.
void SendAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
    if (sent <= 0) return;
    data += sent;
    size -= static_cast<std::size_t>(sent);
  }
}

void SendText(int fd, const std::string& text) { SendAll(fd, text.data(), text.size()); }

// "127.0.0.1:443", "localhost:443" or "[::1]:443": the port of a loopback target; 0 otherwise.
int LoopbackPort(const std::string& target) {
  // The last colon is the one before the port, since an IPv6 host has colons of its own:
  // "[::1]:443" splits into "[::1]" and "443".
  const std::size_t colon = target.rfind(':');
  if (colon == std::string::npos) return 0;
  const std::string host = target.substr(0, colon);
  if (host != "127.0.0.1" && host != "localhost" && host != "[::1]") return 0;
  // Text that does not start with a number gives 0, the same as a target that is not loopback.
  return std::atoi(target.c_str() + colon + 1);
}

int ConnectLoopback(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

int LocalPort(int fd) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  return ntohs(address.sin_port);
}

}  // namespace

ConnectProxy::ConnectProxy(Mode mode) : mode_(mode) {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // The port stays 0, so the system picks a free one, and getsockname below reads it back into the
  // same structure.
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // On a failure port_ stays 0, which makes ok() false, and no thread is started.
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_, 64) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    return;
  port_ = ntohs(address.sin_port);
  acceptor_ = std::thread([this] { Accept(); });
}

ConnectProxy::~ConnectProxy() {
  stopping_ = true;
  // The accepting thread must end first, because it adds to connections_. After this join the list
  // can no longer grow.
  if (acceptor_.joinable()) acceptor_.join();
  std::vector<std::thread> connections;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The threads are taken out under the lock but joined without it. A connection thread may
    // still need the mutex to update a counter, and joining it while holding the lock would
    // deadlock.
    connections.swap(connections_);
  }
  for (std::thread& connection : connections) connection.join();
  ::close(listener_);
}

std::string ConnectProxy::url() const { return "http://127.0.0.1:" + std::to_string(port_); }

int ConnectProxy::Tunnels() {
  std::lock_guard<std::mutex> lock(mutex_);
  return tunnels_;
}

int ConnectProxy::CarryingTunnels() {
  std::lock_guard<std::mutex> lock(mutex_);
  return carrying_;
}

int ConnectProxy::Refused() {
  std::lock_guard<std::mutex> lock(mutex_);
  return refused_;
}

int ConnectProxy::OtherRequests() {
  std::lock_guard<std::mutex> lock(mutex_);
  return otherRequests_;
}

std::vector<std::string> ConnectProxy::Targets() {
  std::lock_guard<std::mutex> lock(mutex_);
  return targets_;
}

std::set<int> ConnectProxy::UpstreamPorts() {
  std::lock_guard<std::mutex> lock(mutex_);
  return upstreamPorts_;
}

void ConnectProxy::Accept() {
  while (!stopping_) {
    pollfd waiting{listener_, POLLIN, 0};
    if (::poll(&waiting, 1, kPollMs) <= 0) continue;
    const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    std::lock_guard<std::mutex> lock(mutex_);
    connections_.emplace_back([this, client] { Serve(client); });
  }
}

void ConnectProxy::Serve(int client) {
  // The request head, up to its empty line; what follows it already belongs to the tunnel.
  std::string head;
  // A client gets 10 seconds to send its head. The size is checked before each read, so the head
  // can pass 16384 bytes by less than one buffer.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  std::size_t end = std::string::npos;
  while (!stopping_ && end == std::string::npos && head.size() < 16384 &&
         std::chrono::steady_clock::now() < deadline) {
    pollfd waiting{client, POLLIN, 0};
    if (::poll(&waiting, 1, kPollMs) <= 0) continue;
    char buffer[4096];
    const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
    if (got <= 0) break;
    head.append(buffer, static_cast<std::size_t>(got));
    // The whole text is searched again, since the empty line may be split between two reads.
    end = head.find("\r\n\r\n");
  }
  if (end == std::string::npos) {
    ::close(client);
    return;
  }
  const std::string line = head.substr(0, head.find("\r\n"));
  const std::string rest = head.substr(end + 4);
  if (line.rfind("CONNECT ", 0) != 0) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++otherRequests_;
    }
    SendText(client, "HTTP/1.1 501 Not Implemented\r\nContent-Length: 0\r\n\r\n");
    ::close(client);
    return;
  }
  const std::string target = line.substr(8, line.find(' ', 8) - 8);
  const int port = LoopbackPort(target);
  // Refusing mode, a foreign target and a failed connection all end as -1 and share the 403
  // answer.
  const int upstream = mode_ == Mode::kTunnel && port > 0 ? ConnectLoopback(port) : -1;
  if (upstream < 0) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++refused_;
    }
    SendText(client, "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n");
    ::close(client);
    return;
  }
  {
    // Recorded before the 200 goes out, so a client that has read the answer already finds its
    // tunnel in the counters.
    std::lock_guard<std::mutex> lock(mutex_);
    ++tunnels_;
    targets_.push_back(target);
    upstreamPorts_.insert(LocalPort(upstream));
  }
  SendText(client, "HTTP/1.1 200 Connection established\r\n\r\n");
  // Bytes that came in the same read as the head must go first, or the upstream would miss the
  // start of the stream.
  if (!rest.empty()) SendAll(upstream, rest.data(), rest.size());
  // Both ways until both ends have closed their side (or the proxy stops).
  bool open[2] = {true, true};  // client -> upstream, upstream -> client
  const int from[2] = {client, upstream};
  const int to[2] = {upstream, client};
  std::int64_t moved[2] = {0, 0};  // bytes each way
  while (!stopping_ && (open[0] || open[1])) {
    pollfd waiting[2] = {{client, static_cast<short>(open[0] ? POLLIN : 0), 0},
                         {upstream, static_cast<short>(open[1] ? POLLIN : 0), 0}};
    if (::poll(waiting, 2, kPollMs) <= 0) continue;
    for (int side = 0; side < 2; ++side) {
      // poll can report a hang-up even when no events were asked for, so a closed direction is
      // skipped by its flag.
      if (!open[side] || !(waiting[side].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buffer[65536];
      const ssize_t got = ::recv(from[side], buffer, sizeof buffer, 0);
      if (got <= 0) {
        // Only this direction ends. The shutdown passes the end of data on, while the other side
        // may still be sending its reply.
        open[side] = false;
        ::shutdown(to[side], SHUT_WR);
        continue;
      }
      moved[side] += got;
      SendAll(to[side], buffer, static_cast<std::size_t>(got));
    }
  }
  // Counted once the relay is over, so a tunnel that is still open is not included yet.
  if (moved[0] > 0) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++carrying_;
  }
  ::close(upstream);
  ::close(client);
}

}  // namespace testing_support
