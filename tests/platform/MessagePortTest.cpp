#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/MessagePort.h"
#include "support/ChildProcess.h"
#include "support/TempFolder.h"

namespace {

using namespace std::chrono_literals;

// One call of the server's callback. The sender's id is the same one that FindByClass returns and
// Send takes for an answer.
struct Received {
  platform::ConnectionId from;
  std::uint32_t message;
  std::int64_t wParam;
  std::int64_t lParam;
};

class MessagePortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path = temp / "port.sock";
    ASSERT_TRUE(server.Start(
        path, [this](platform::ConnectionId from, std::uint32_t m, std::int64_t w, std::int64_t l) {
          std::lock_guard lock(mutex);
          received.push_back({from, m, w, l});
        }));
  }
  // A second start's hand-over (2526) arrives within a second.
  bool SecondStartHandsOver(const std::string& port) {
    // Fails at once if connecting or sending fails. The search covers the whole list, so a 2526
    // received earlier in the same test would count as well.
    platform::MessagePortClient second;
    if (!second.Connect(port, "launcher") || !second.Send(2526, 0, 0)) return false;
    return testing_support::WaitFor(
        [&] {
          for (const auto& r : Snapshot())
            if (r.message == 2526) return true;
          return false;
        },
        1s);
  }
  // Returns a copy, so callers can walk it without the lock while further messages arrive.
  std::vector<Received> Snapshot() {
    std::lock_guard lock(mutex);
    return received;
  }
  bool WaitForCount(std::size_t count) {
    return testing_support::WaitFor([&] { return Snapshot().size() >= count; }, 5s);
  }

  testing_support::TempFolder temp;
  std::string path;
  std::mutex mutex;
  std::vector<Received> received;
  // Declared last and so destroyed first: its callback uses the mutex and the list, which must
  // outlive it.
  platform::MessagePortServer server;
};

TEST_F(MessagePortTest, MessagesTravelBothWaysAndClientsAreFoundByClass) {
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The mask drops the file type bits and leaves the permissions: read and write for the owner
  // alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  platform::MessagePortClient launcher;
  platform::MessagePortClient game;
  ASSERT_TRUE(launcher.Connect(path, "launcher"));
  ASSERT_TRUE(game.Connect(path, "UnityWndClass"));
  ASSERT_TRUE(game.Send(2525, 0, 77));
  ASSERT_TRUE(launcher.Send(2026, 1, -1));
  ASSERT_TRUE(WaitForCount(2));
  ASSERT_TRUE(testing_support::WaitFor([&] { return server.FindByClass("UnityWndClass"); }, 5s));
  const auto gameId = server.FindByClass("UnityWndClass");
  EXPECT_EQ(server.FindByClass("nobody"), 0u);

  const auto got = Snapshot();
  // The two clients send over separate connections, so either message may arrive first.
  const auto fromGame = got[0].message == 2525 ? got[0] : got[1];
  EXPECT_EQ(fromGame.from, gameId);
  EXPECT_EQ(fromGame.lParam, 77);

  ASSERT_TRUE(server.Send(gameId, 2527, 0, 4));
  std::uint32_t message = 0;
  std::int64_t w = 0, l = 0;
  ASSERT_TRUE(game.Receive(message, w, l, 5s));
  EXPECT_EQ(message, 2527u);
  EXPECT_EQ(l, 4);
  EXPECT_FALSE(server.Send(999, 1, 0, 0));
}

TEST_F(MessagePortTest, MalformedLinesAreIgnoredAndOverlongOnesDisconnect) {
  platform::MessagePortClient client;
  ASSERT_TRUE(client.Connect(path, "x"));
  std::uint32_t m;
  std::int64_t w, l;
  // Exactly three whole numbers are required: too few, too many, and trailing letters all fail.
  // 99999999999 exceeds 4294967295, the largest value the 32-bit message can hold.
  for (const char* line : {"", "1 2", "a b c", "1 2 3 4", "99999999999 0 0", "1 2 3x"})
    EXPECT_FALSE(platform::ParsePortLine(line, m, w, l)) << line;
  EXPECT_TRUE(platform::ParsePortLine("2026 0 -5", m, w, l));

  // Raw socket to send garbage: reuse the protocol client for the good line after it.
  ASSERT_TRUE(client.Send(2026, 0, 0));
  ASSERT_TRUE(WaitForCount(1));

  platform::MessagePortClient flooder;
  ASSERT_TRUE(flooder.Connect(path, std::string(400, 'x')));  // one line, far too long
  // False may mean a timeout as well as a closed connection, so the sends below have to confirm
  // the closing. One failure among the three is enough.
  EXPECT_FALSE(flooder.Receive(m, w, l, 2s));
  EXPECT_FALSE(flooder.Send(1, 0, 0) && flooder.Send(1, 0, 0) && flooder.Send(1, 0, 0))
      << "the port closed the connection";
  // Only the good 2026 was received; the lines parsed above never went through the socket.
  EXPECT_EQ(Snapshot().size(), 1u);
}

TEST_F(MessagePortTest, PeersOfAnotherUserAreRefused) {
  if (::getuid() != 0) GTEST_SKIP() << "changing user needs root";
  // Open the way to the socket, so only the peer check stands between.
  ::chmod(temp.path().c_str(), 0755);
  ::chmod(path.c_str(), 0666);
  testing_support::ChildProcess peer(TEST_HELPER_EXE, {"peer", path, "65534"});
  EXPECT_EQ(peer.Wait(10s), 3) << "connected, then closed by the port";
  EXPECT_TRUE(Snapshot().empty());

  ::chmod(path.c_str(), 0600);
  // The folder is still open to others, so the socket's mode is all that differs from the run
  // above, and connecting itself now fails.
  testing_support::ChildProcess blocked(TEST_HELPER_EXE, {"peer", path, "65534"});
  EXPECT_EQ(blocked.Wait(10s), 2) << "the socket's mode refuses the connection";
}

// A raw connection to the port that sends only what a test asks for.
int RawConnect(const std::string& path, const std::string& text = "") {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The address starts zeroed and the last byte is left out of the copy, so the path stays
  // terminated.
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  if (!text.empty()) {
    // Without MSG_NOSIGNAL, writing to a connection the port has closed would raise SIGPIPE and
    // end the whole test program.
    EXPECT_EQ(::send(fd, text.data(), text.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(text.size()));
  }
  return fd;
}

// Whether the port closed its end (nothing else is ever sent on these connections).
bool ClosedByPort(int fd) {
  char byte;
  // A closed peer gives 0. An open but idle connection gives -1 at once because of MSG_DONTWAIT,
  // so asking never blocks.
  return ::recv(fd, &byte, 1, MSG_DONTWAIT) == 0;
}

std::size_t CountOpen(const std::vector<int>& fds) {
  std::size_t open = 0;
  for (const int fd : fds) open += ClosedByPort(fd) ? 0 : 1;
  return open;
}

TEST_F(MessagePortTest, SilentConnectionsCloseAndClientsStay) {
  // The clients come first: once the silent ones are closed, the clients' own time of
  // silence has passed too.
  const int game = RawConnect(path, "hello UnityWndClass\n");
  const int sender = RawConnect(path, "2525 0 0\n");
  ASSERT_TRUE(WaitForCount(1));
  ASSERT_TRUE(
      testing_support::WaitFor([&] { return server.FindByClass("UnityWndClass") != 0; }, 5s));
  const int silent = RawConnect(path);
  const int garbage = RawConnect(path, "not a line of this protocol\n");
  EXPECT_TRUE(testing_support::WaitFor([&] { return ClosedByPort(silent); }, 3s));
  EXPECT_TRUE(testing_support::WaitFor([&] { return ClosedByPort(garbage); }, 3s));
  EXPECT_FALSE(ClosedByPort(game)) << "a client that introduced itself stays";
  EXPECT_FALSE(ClosedByPort(sender)) << "a client that sent a message stays";
  EXPECT_NE(server.FindByClass("UnityWndClass"), 0u);
  for (const int fd : {silent, garbage, game, sender}) ::close(fd);
}

// A second start hands over within a second while a thousand clients hold connections;
// past the cap the port keeps none of them.
TEST_F(MessagePortTest, HandOverGetsThroughAThousandClients) {
  rlimit limit{};
  ::getrlimit(RLIMIT_NOFILE, &limit);
  const rlimit saved = limit;
  // The server runs in this process, so each served client takes two descriptors, one per end: up
  // to 2000 for a thousand clients. The soft limit can be raised only as far as the hard one
  // without privileges.
  if (limit.rlim_cur < 2500) {
    limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, 2500);
    ::setrlimit(RLIMIT_NOFILE, &limit);
  }
  std::vector<int> clients;
  for (int i = 0; i < 1000; ++i) clients.push_back(RawConnect(path, "hello c\n"));
  const auto started = std::chrono::steady_clock::now();
  EXPECT_TRUE(SecondStartHandsOver(path));
  std::printf("hand-over after %lld ms\n",
              static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                         std::chrono::steady_clock::now() - started)
                                         .count()));
  // Surplus connections may close some time after the hand-over, so the count is polled.
  EXPECT_TRUE(testing_support::WaitFor(
      [&] { return CountOpen(clients) <= platform::MessagePortServer::kMaxClients; }, 3s))
      << CountOpen(clients) << " connections held";
  // Keeps the check above from passing because everyone was thrown out.
  EXPECT_GT(CountOpen(clients), 0u) << "the first clients are served";
  for (const int fd : clients) ::close(fd);
  ::setrlimit(RLIMIT_NOFILE, &saved);
}

// With the descriptor table full the port neither spins nor stays deaf: silent connections
// close and the waiting ones are taken.
TEST_F(MessagePortTest, FullDescriptorTableIsNoBusyLoop) {
  // Every socket this test uses exists before the table is made small.
  std::vector<int> waiting;
  for (int i = 0; i < 4; ++i) waiting.push_back(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  const int second = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  rlimit limit{};
  ::getrlimit(RLIMIT_NOFILE, &limit);
  const rlimit saved = limit;
  limit.rlim_cur = static_cast<rlim_t>(second + 3);  // room for two accepted connections
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  for (const int fd : waiting)
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // The port has filled the table when the last two free descriptors hold its connections.
  ASSERT_TRUE(testing_support::WaitFor(
      [&] { return ::fcntl(second + 1, F_GETFD) >= 0 && ::fcntl(second + 2, F_GETFD) >= 0; }, 5s));

  // The time under test: half a second in which the port must not spin.
  timespec before{}, after{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &before);
  std::this_thread::sleep_for(500ms);
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &after);
  const double busy = (after.tv_sec - before.tv_sec) + (after.tv_nsec - before.tv_nsec) / 1e9;

  EXPECT_EQ(::connect(second, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  const std::string handOver = "hello launcher\n2526 0 0\n";
  ::send(second, handOver.data(), handOver.size(), MSG_NOSIGNAL);
  const bool handedOver = testing_support::WaitFor(
      [&] {
        for (const auto& r : Snapshot())
          if (r.message == 2526) return true;
        return false;
      },
      8s);
  ::setrlimit(RLIMIT_NOFILE, &saved);
  EXPECT_LT(busy, 0.15) << "CPU seconds spent in half a second of waiting";
  EXPECT_TRUE(handedOver);
  for (const int fd : waiting) ::close(fd);
  ::close(second);
}

// A client that never reads loses the messages its full buffer cannot take and is let go if
// it stays full; no sender waits for it and a second start still hands over within a second.
TEST_F(MessagePortTest, AClientThatNeverReadsHoldsUpNobody) {
  const int game = RawConnect(path, "hello UnityWndClass\n");
  ASSERT_TRUE(
      testing_support::WaitFor([&] { return server.FindByClass("UnityWndClass") != 0; }, 5s));
  const platform::ConnectionId id = server.FindByClass("UnityWndClass");
  std::atomic<bool> flooding{true};
  std::atomic<int> dropped{0};
  std::atomic<std::int64_t> slowest{0};
  std::thread worker([&] {
    while (flooding) {
      const auto started = std::chrono::steady_clock::now();
      if (!server.Send(id, 2529, std::int64_t{1} << 40, std::int64_t{1} << 39)) ++dropped;
      const std::int64_t took = std::chrono::duration_cast<std::chrono::milliseconds>(
                                    std::chrono::steady_clock::now() - started)
                                    .count();
      if (took > slowest) slowest = took;
      std::this_thread::sleep_for(100us);  // the flood's pace, not a wait
    }
  });
  EXPECT_TRUE(testing_support::WaitFor([&] { return dropped > 0; }, 5s)) << "the buffer filled";

  EXPECT_TRUE(SecondStartHandsOver(path)) << "hand-over while the flood goes on";
  EXPECT_TRUE(
      testing_support::WaitFor([&] { return server.FindByClass("UnityWndClass") == 0; }, 5s))
      << "a client that stays full is let go";
  flooding = false;
  worker.join();
  EXPECT_LT(slowest.load(), 200) << "milliseconds of the slowest send";
  ::close(game);
}

}  // namespace
