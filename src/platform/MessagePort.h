// The message port: window messages between processes of the same user, in place of posting
// to another process's window. A Unix-domain stream socket "_VNT_LAUNCHER_.sock" in the
// runtime folder, mode 0600; peers of another user are refused (SO_PEERCRED).
//
// Protocol, one message per line: "<msg> <wParam> <lParam>" in decimal. A client introduces
// itself first with "hello <class>" (a game uses "UnityWndClass"). The connection of a client
// is its window: its id stands for the window handle.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace platform {

inline constexpr const char* kMessagePortName = "_VNT_LAUNCHER_.sock";

// Window message to a client asking it to raise its window (WM_ACTIVATE, WA_ACTIVE).
inline constexpr std::uint32_t kRaiseWindowMessage = 6;

using ConnectionId = std::uint64_t;  // 0 means none

// Port thread owns the connections; Send and FindByClass read them under the mutex. A
// connection that sends no valid line within kSilentLimit is closed, and past kMaxClients
// identified clients a new connection is served its first line and then closed: neither
// silent nor many clients can keep a second start's hand-over out. Sending never waits for a
// client: a message that finds the client's buffer full is dropped, and a client whose buffer
// stays full for kFullLimit is closed.
class MessagePortServer {
 public:
  static constexpr std::chrono::milliseconds kSilentLimit{1000};
  static constexpr std::chrono::milliseconds kFullLimit{2000};
  static constexpr std::size_t kMaxClients = 32;

  // Runs on the port's own thread for each received message; it must not block for long.
  using Handler = std::function<void(ConnectionId from, std::uint32_t message, std::int64_t wParam,
                                     std::int64_t lParam)>;

  MessagePortServer() = default;
  MessagePortServer(const MessagePortServer&) = delete;
  MessagePortServer& operator=(const MessagePortServer&) = delete;
  ~MessagePortServer();

  // Binds the socket at `path` (a stale file there is replaced: call it while holding the
  // instance lock) and starts the port's thread.
  bool Start(const std::string& path, Handler handler);
  void Stop();

  // Any thread, never blocks. Sends one message to a client; false when it is gone or its
  // buffer is full (the message is then dropped).
  bool Send(ConnectionId to, std::uint32_t message, std::int64_t wParam, std::int64_t lParam);

  // Any thread. The first (oldest) client that introduced itself with `className`; 0 if none.
  ConnectionId FindByClass(const std::string& className) const;
  // Any thread. Whether the connection is still open (ids are never reused).
  bool IsConnected(ConnectionId id) const;

 private:
  struct Connection {
    int fd = -1;
    std::string className;
    std::string pending;  // bytes of an unfinished line
    std::chrono::steady_clock::time_point opened;
    bool spoke = false;  // sent a valid line: a client of this protocol, kept while it stays
    bool full = false;   // a send found its buffer full; cleared once it has room again
    std::chrono::steady_clock::time_point fullSince;
    bool broken = false;  // a line went out cut short: the stream is no longer readable
  };

  void Serve();
  // Milliseconds until the next silent, full or cut-short connection is due to close (-1:
  // none is waiting).
  int NextDeadline();
  // Closes the connections that stayed silent, stayed full or were cut short.
  void CloseSilent();
  // Send found the buffer full (`cut`: after part of a line went out).
  void MarkFull(ConnectionId id, bool cut);
  void Accept();
  // False when the connection must be closed.
  bool ReadFrom(ConnectionId id);
  void Close(ConnectionId id);

  Handler handler_;
  std::string path_;
  int listenFd_ = -1;
  int wakeRead_ = -1;
  int wakeWrite_ = -1;
  std::atomic<bool> stopping_{false};  // the wake pipe also wakes Serve for a full client
  ConnectionId nextId_ = 1;
  // Accepting pauses after the descriptor table was full, so poll does not spin on the
  // waiting connection.
  std::chrono::steady_clock::time_point acceptPausedUntil_;
  mutable std::mutex mutex_;  // guards connections_ against Send and FindByClass
  std::map<ConnectionId, Connection> connections_;
  std::thread thread_;
};

// A client of the port: the second instance, the game, tests.
class MessagePortClient {
 public:
  MessagePortClient() = default;
  MessagePortClient(const MessagePortClient&) = delete;
  MessagePortClient& operator=(const MessagePortClient&) = delete;
  ~MessagePortClient();

  bool Connect(const std::string& path, const std::string& className);
  bool Send(std::uint32_t message, std::int64_t wParam, std::int64_t lParam);
  // Waits up to `timeout` for one message; false on time-out or a closed port.
  bool Receive(std::uint32_t& message, std::int64_t& wParam, std::int64_t& lParam,
               std::chrono::milliseconds timeout);
  void Close();

 private:
  int fd_ = -1;
  std::string pending_;
};

// Parses "<msg> <wParam> <lParam>"; false for anything else.
bool ParsePortLine(const std::string& line, std::uint32_t& message, std::int64_t& wParam,
                   std::int64_t& lParam);

}  // namespace platform
