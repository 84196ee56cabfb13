#include "platform/MessagePort.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <vector>

#include "support/ChildProcess.h"
#include "support/TempFolder.h"

namespace {

using namespace std::chrono_literals;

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
    ASSERT_TRUE(server.Start(path, [this](platform::ConnectionId from, std::uint32_t m,
                                          std::int64_t w, std::int64_t l) {
      std::lock_guard lock(mutex);
      received.push_back({from, m, w, l});
    }));
  }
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
  platform::MessagePortServer server;
};

TEST_F(MessagePortTest, MessagesTravelBothWaysAndClientsAreFoundByClass) {
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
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
  for (const char* line : {"", "1 2", "a b c", "1 2 3 4", "99999999999 0 0", "1 2 3x"})
    EXPECT_FALSE(platform::ParsePortLine(line, m, w, l)) << line;
  EXPECT_TRUE(platform::ParsePortLine("2026 0 -5", m, w, l));

  // Raw socket to send garbage: reuse the protocol client for the good line after it.
  ASSERT_TRUE(client.Send(2026, 0, 0));
  ASSERT_TRUE(WaitForCount(1));

  platform::MessagePortClient flooder;
  ASSERT_TRUE(flooder.Connect(path, std::string(400, 'x')));  // one line, far too long
  EXPECT_FALSE(flooder.Receive(m, w, l, 2s));
  EXPECT_FALSE(flooder.Send(1, 0, 0) && flooder.Send(1, 0, 0) && flooder.Send(1, 0, 0))
      << "the port closed the connection";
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
  testing_support::ChildProcess blocked(TEST_HELPER_EXE, {"peer", path, "65534"});
  EXPECT_EQ(blocked.Wait(10s), 2) << "the socket's mode refuses the connection";
}

}  // namespace
