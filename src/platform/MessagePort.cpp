/*
 * Carries numeric messages between processes over a local stream socket. On the server one thread
 * polls a wake pipe, the listening socket and the clients, cuts the incoming bytes into lines and
 * passes parsed messages to the handler. Other threads send directly on a duplicated descriptor
 * and report a full client back through MarkFull and the wake pipe. mutex_ guards the connection
 * map and is released before polling, receiving, sending or calling the handler. Start sets up the
 * descriptors before the thread runs, and Stop joins it before closing them. The client has no
 * thread and blocks in its callers.
 */
#include "platform/MessagePort.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <vector>

namespace platform {

namespace {

// Limits both a complete line and the unfinished rest. With reads of 512 bytes a connection
// therefore never buffers more than 768.
constexpr std::size_t kMaxLine = 256;

bool MakeAddress(const std::string& path, sockaddr_un& address) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  // A path that fills sun_path completely is refused too, since the last byte must stay zero as
  // the terminator.
  if (path.empty() || path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size());
  return true;
}

std::string FormatLine(std::uint32_t message, std::int64_t wParam, std::int64_t lParam) {
  return std::to_string(message) + " " + std::to_string(wParam) + " " + std::to_string(lParam) +
         "\n";
}

bool SendAll(int fd, const std::string& text) {
  const char* data = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    // MSG_NOSIGNAL turns a closed peer into an error return; otherwise SIGPIPE could end the
    // process. A short write is normal on a stream, hence the loop.
    const ssize_t n = ::send(fd, data, left, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

template <typename T>
bool ParseNumber(const std::string& text, T& value) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  const auto result = std::from_chars(begin, end, value);
  // The whole word must be consumed and fit the type: "12x" fails, and so does "-1" for the
  // unsigned message number.
  return result.ec == std::errc() && result.ptr == end && !text.empty();
}

// Takes one complete line off the front of `pending`.
bool TakeLine(std::string& pending, std::string& line) {
  // Without a newline `pending` stays untouched, so the rest of the line can be appended by a
  // later read.
  const auto pos = pending.find('\n');
  if (pos == std::string::npos) return false;
  line = pending.substr(0, pos);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  pending.erase(0, pos + 1);
  return true;
}

}  // namespace

bool ParsePortLine(const std::string& line, std::uint32_t& message, std::int64_t& wParam,
                   std::int64_t& lParam) {
  std::vector<std::string> words;
  std::string::size_type start = 0;
  while (start < line.size()) {
    const auto end = line.find(' ', start);
    const auto stop = end == std::string::npos ? line.size() : end;
    // Repeated spaces yield no empty words: "6  1 0" still has three.
    if (stop > start) words.push_back(line.substr(start, stop - start));
    start = stop + 1;
  }
  // Stops at the first bad word, so the outputs may be partly overwritten when the result is
  // false.
  return words.size() == 3 && ParseNumber(words[0], message) && ParseNumber(words[1], wParam) &&
         ParseNumber(words[2], lParam);
}

MessagePortServer::~MessagePortServer() { Stop(); }

bool MessagePortServer::Start(const std::string& path, Handler handler) {
  sockaddr_un address{};
  // An open listening descriptor means the port is already running; a second Start changes
  // nothing.
  if (listenFd_ >= 0 || !MakeAddress(path, address)) return false;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  ::unlink(path.c_str());
  // The socket file must be born with mode 0600, as a chmod after bind alone would leave a moment
  // with wider access. The umask belongs to the whole process, so it is put back right after bind.
  const mode_t old = ::umask(0177);
  const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::umask(old);
  if (!bound || ::chmod(path.c_str(), 0600) != 0 || ::listen(fd, SOMAXCONN) != 0) {
    ::close(fd);
    return false;
  }
  int wake[2];
  // Non-blocking at both ends: the drain loop in Serve ends once the pipe is empty, and a writer
  // never waits on a full pipe, whose unread bytes wake the thread anyway.
  if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
    ::close(fd);
    ::unlink(path.c_str());
    return false;
  }
  listenFd_ = fd;
  wakeRead_ = wake[0];
  wakeWrite_ = wake[1];
  path_ = path;
  handler_ = std::move(handler);
  // Cleared before the thread starts, or a port started again after Stop would end at its first
  // wake-up.
  stopping_ = false;
  thread_ = std::thread([this] { Serve(); });
  return true;
}

// Must not be called from the handler: the port thread would be joining itself.
void MessagePortServer::Stop() {
  if (listenFd_ < 0) return;
  // Set before the byte is written, so Serve finds the flag when that byte wakes it.
  stopping_ = true;
  const char byte = 1;
  [[maybe_unused]] ssize_t n = ::write(wakeWrite_, &byte, 1);
  // Serve uses the descriptors without the lock, so the thread has to be gone before they are
  // closed; otherwise it could poll a number reused for another file.
  if (thread_.joinable()) thread_.join();
  // Still needed after the join, because Send and MarkFull may run on other threads.
  std::lock_guard lock(mutex_);
  for (auto& [id, connection] : connections_) ::close(connection.fd);
  connections_.clear();
  ::close(listenFd_);
  ::close(wakeRead_);
  ::close(wakeWrite_);
  listenFd_ = wakeRead_ = wakeWrite_ = -1;
  ::unlink(path_.c_str());
}

void MessagePortServer::Serve() {
  for (;;) {
    const auto now = std::chrono::steady_clock::now();
    // During a pause the listening socket stays in the list with no events requested, which keeps
    // the indexes fixed: 0 is the wake pipe, 1 the listener, i + 2 the client ids[i].
    const bool accepting = now >= acceptPausedUntil_;
    std::vector<pollfd> fds{{wakeRead_, POLLIN, 0},
                            {listenFd_, static_cast<short>(accepting ? POLLIN : 0), 0}};
    std::vector<ConnectionId> ids;
    {
      std::lock_guard lock(mutex_);
      for (const auto& [id, connection] : connections_) {
        // A full client is watched for room, so it is let go only if it stays full.
        fds.push_back(
            {connection.fd, static_cast<short>(POLLIN | (connection.full ? POLLOUT : 0)), 0});
        ids.push_back(id);
      }
    }
    int timeout = NextDeadline();
    if (!accepting) {
      // The cast drops fractions, so 1 is added to round up; with 0.4 ms left a timeout of 0 would
      // make the loop spin.
      const auto paused =
          std::chrono::duration_cast<std::chrono::milliseconds>(acceptPausedUntil_ - now).count() +
          1;
      // -1 means no connection has a deadline, and a plain minimum would pick it and wait without
      // end.
      timeout =
          timeout < 0 ? static_cast<int>(paused) : std::min(timeout, static_cast<int>(paused));
    }
    if (::poll(fds.data(), fds.size(), timeout) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[0].revents) {
      char drain[64];
      while (::read(wakeRead_, drain, sizeof drain) > 0) {
      }
      // Checked after draining, since the same pipe also reports full clients and a wake-up alone
      // does not mean stop.
      if (stopping_) return;
    }
    if (fds[1].revents & POLLIN) Accept();
    for (std::size_t i = 0; i < ids.size(); ++i) {
      const short events = fds[i + 2].revents;
      if (events & POLLOUT) {
        std::lock_guard lock(mutex_);
        const auto it = connections_.find(ids[i]);
        if (it != connections_.end()) it->second.full = false;
      }
      // Hang-up and error events also go to ReadFrom, where recv reports the end or the error and
      // the connection is closed. POLLOUT alone brings nothing to read.
      if ((events & ~POLLOUT) && !ReadFrom(ids[i])) Close(ids[i]);
    }
    // Runs after the reads, so a client whose first line came in this round no longer counts as
    // silent. It also runs when poll merely timed out.
    CloseSilent();
  }
}

int MessagePortServer::NextDeadline() {
  std::lock_guard lock(mutex_);
  int soonest = -1;
  const auto now = std::chrono::steady_clock::now();
  const auto due = [&](std::chrono::steady_clock::time_point at) {
    // Rounded up as in Serve, so poll does not wake just before the limit. A silent connection
    // opened 400 ms ago has 600 ms left and gives 601.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(at - now).count() + 1;
    const int wait = static_cast<int>(std::max<std::int64_t>(0, left));
    if (soonest < 0 || wait < soonest) soonest = wait;
  };
  for (const auto& [id, connection] : connections_) {
    if (connection.broken) due(now);
    if (connection.full) due(connection.fullSince + kFullLimit);
    if (!connection.spoke) due(connection.opened + kSilentLimit);
  }
  return soonest;
}

void MessagePortServer::CloseSilent() {
  const auto now = std::chrono::steady_clock::now();
  std::lock_guard lock(mutex_);
  for (auto it = connections_.begin(); it != connections_.end();) {
    const Connection& connection = it->second;
    // The limits must match those in NextDeadline: a deadline reported there but not acted on here
    // would wake the loop again and again.
    if ((!connection.spoke && now - connection.opened >= kSilentLimit) || connection.broken ||
        (connection.full && now - connection.fullSince >= kFullLimit)) {
      ::close(it->second.fd);
      it = connections_.erase(it);
    } else {
      ++it;
    }
  }
}

void MessagePortServer::Accept() {
  const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) {
    // With the descriptor table full the waiting connection stays, and poll would report it
    // at once again: wait a little (silent connections close meanwhile) instead of spinning.
    if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
      acceptPausedUntil_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
    return;
  }
  ucred peer{};
  socklen_t length = sizeof peer;
  // The kernel supplies the peer's user id, so it does not depend on what the client sends.
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != ::getuid()) {
    ::close(fd);  // another user's process never talks to this launcher
    return;
  }
  std::lock_guard lock(mutex_);
  Connection connection;
  connection.fd = fd;
  connection.opened = std::chrono::steady_clock::now();
  // Ids count up from 1, so 0 stays free for "none" and the map's order is the order of arrival,
  // which FindByClass relies on.
  connections_[nextId_++] = std::move(connection);
}

bool MessagePortServer::ReadFrom(ConnectionId id) {
  int fd = -1;
  {
    std::lock_guard lock(mutex_);
    const auto it = connections_.find(id);
    // True here means there is nothing left to close.
    if (it == connections_.end()) return true;
    fd = it->second.fd;
  }
  char buffer[512];
  // Done without the lock: while the port runs, only this thread closes client descriptors, so fd
  // stays valid.
  const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
  if (n == 0) return false;
  // Nothing to read yet or an interrupted call is no reason to close; poll will report the data
  // again.
  if (n < 0) return errno == EAGAIN || errno == EINTR;

  std::vector<std::string> lines;
  bool keep = true;
  {
    std::lock_guard lock(mutex_);
    // The entry found above still exists, because connections are erased on this thread while it
    // runs.
    Connection& connection = connections_[id];
    connection.pending.append(buffer, static_cast<std::size_t>(n));
    // Clients beyond the cap are served one message and then let go.
    std::size_t clients = 0;
    for (const auto& [other, entry] : connections_) clients += entry.spoke ? 1 : 0;
    // Counts only clients that have spoken. With 31 of them a new one still becomes the 32nd; with
    // 32, its first message is delivered and `keep` then ends the connection. A bare hello does
    // not mark it as spoken, so the silent limit still applies.
    const bool room = connection.spoke || clients < kMaxClients;
    std::string line;
    while (keep && TakeLine(connection.pending, line)) {
      if (line.size() > kMaxLine) return false;  // not a line of this protocol
      std::uint32_t message = 0;
      std::int64_t wParam = 0;
      std::int64_t lParam = 0;
      if (line.rfind("hello ", 0) == 0) {
        if (room) {
          connection.className = line.substr(6);
          connection.spoke = true;
        }
      } else if (ParsePortLine(line, message, wParam, lParam)) {
        lines.push_back(line);
        if (room) {
          connection.spoke = true;
        } else {
          keep = false;
        }
      }
    }
    if (connection.pending.size() > kMaxLine) return false;  // not a line of this protocol
  }
  // Handlers run after the lock is released, because they may call Send or FindByClass, which take
  // the same non-recursive mutex.
  for (const auto& line : lines) {
    std::uint32_t message = 0;
    std::int64_t wParam = 0;
    std::int64_t lParam = 0;
    if (ParsePortLine(line, message, wParam, lParam) && handler_)
      handler_(id, message, wParam, lParam);
  }
  return keep;
}

void MessagePortServer::Close(ConnectionId id) {
  std::lock_guard lock(mutex_);
  const auto it = connections_.find(id);
  if (it == connections_.end()) return;
  ::close(it->second.fd);
  connections_.erase(it);
}

bool MessagePortServer::Send(ConnectionId to, std::uint32_t message, std::int64_t wParam,
                             std::int64_t lParam) {
  const std::string line = FormatLine(message, wParam, lParam);
  int fd = -1;
  {
    std::lock_guard lock(mutex_);
    const auto it = connections_.find(to);
    if (it == connections_.end() || it->second.broken) return false;
    // The sender's own descriptor keeps the socket open should the port close the connection
    // meanwhile; the lock is not held while sending, so the port thread never waits for it.
    fd = ::fcntl(it->second.fd, F_DUPFD_CLOEXEC, 0);
  }
  if (fd < 0) return false;
  ssize_t sent = 0;
  do {
    // A single attempt that never waits; only an interrupted call is repeated.
    sent = ::send(fd, line.data(), line.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  } while (sent < 0 && errno == EINTR);
  // Saved first, because close may change errno.
  const int error = errno;
  ::close(fd);
  if (sent == static_cast<ssize_t>(line.size())) return true;
  // After a partial write the rest cannot simply be dropped: "6 1" left over from a cut line and
  // then "7 0 0" would reach the client as "6 17 0 0". Other errors mark nothing here.
  if (sent > 0 || error == EAGAIN || error == EWOULDBLOCK) MarkFull(to, sent > 0);
  return false;
}

void MessagePortServer::MarkFull(ConnectionId id, bool cut) {
  std::lock_guard lock(mutex_);
  const auto it = connections_.find(id);
  if (it == connections_.end()) return;
  Connection& connection = it->second;
  // Only a change of state wakes the port thread, so repeated sends to a full client do not flood
  // the pipe. A cut on a client already marked full still counts as news.
  const bool news = cut ? !connection.broken : !connection.full;
  if (cut) connection.broken = true;
  // The start time is kept on later failures, or steady sending would push the limit back forever.
  if (!connection.full) {
    connection.full = true;
    connection.fullSince = std::chrono::steady_clock::now();
  }
  // The port thread starts watching the connection (or closes it) at once.
  if (news && wakeWrite_ >= 0) {
    const char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(wakeWrite_, &byte, 1);
  }
}

ConnectionId MessagePortServer::FindByClass(const std::string& className) const {
  std::lock_guard lock(mutex_);
  for (const auto& [id, connection] : connections_) {
    if (connection.className == className) return id;
  }
  return 0;
}

bool MessagePortServer::IsConnected(ConnectionId id) const {
  std::lock_guard lock(mutex_);
  return connections_.count(id) != 0;
}

MessagePortClient::~MessagePortClient() { Close(); }

bool MessagePortClient::Connect(const std::string& path, const std::string& className) {
  Close();
  sockaddr_un address{};
  if (!MakeAddress(path, address)) return false;
  fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return false;
  // The introduction goes out before the caller can send anything, so the server has the class
  // name when the first message arrives.
  if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      !SendAll(fd_, "hello " + className + "\n")) {
    Close();
    return false;
  }
  return true;
}

bool MessagePortClient::Send(std::uint32_t message, std::int64_t wParam, std::int64_t lParam) {
  return fd_ >= 0 && SendAll(fd_, FormatLine(message, wParam, lParam));
}

bool MessagePortClient::Receive(std::uint32_t& message, std::int64_t& wParam, std::int64_t& lParam,
                                std::chrono::milliseconds timeout) {
  // A fixed end point: interrupted polls and skipped lines use up the same time allowance and do
  // not restart it.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    std::string line;
    // Buffered lines come first, since one read may bring several messages and the socket would
    // not report those again. Lines that do not parse, such as a hello, are skipped.
    while (TakeLine(pending_, line)) {
      if (ParsePortLine(line, message, wParam, lParam)) return true;
    }
    if (fd_ < 0) return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // With a timeout of 0 the call therefore only hands out a message already buffered.
    if (left.count() <= 0) return false;
    pollfd pfd{fd_, POLLIN, 0};
    const int ready = ::poll(&pfd, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    char buffer[512];
    const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    if (n <= 0) {
      Close();
      continue;  // hand out what arrived before the close
    }
    pending_.append(buffer, static_cast<std::size_t>(n));
  }
}

void MessagePortClient::Close() {
  if (fd_ >= 0) ::close(fd_);
  // Marks the client as closed, so a second call, such as the destructor's, does not close a
  // number reused elsewhere. pending_ is kept for Receive.
  fd_ = -1;
}

}  // namespace platform
