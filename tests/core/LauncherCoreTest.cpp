/*
 * Drives the launcher's core from the test's thread while a UI thread and a worker thread run its
 * posted tasks. Fake states journal how the core enters, leaves and deletes them, and a recording
 * window collects what reaches the UI thread. Real message ports and clients carry the traffic
 * with the game. The core's calls often only post work, so a test runs an empty task with `On` as
 * a barrier, or polls with a time limit, before it looks at the result. The core is a single
 * shared instance, reset before each test.
 */
#include <gtest/gtest.h>

#include <array>
#include <future>
#include <mutex>

#include "core/LauncherCore.h"
#include "core/Messages.h"
#include "loop/FrameworkThread.h"
#include "loop/ThreadRegistry.h"
#include "support/ChildProcess.h"
#include "support/RegisteredThread.h"
#include "support/TempFolder.h"
#include "util/FileOps.h"

namespace {

using namespace std::chrono_literals;
using core::LauncherCore;

// A state that writes what happens to it into a shared journal.
class FakeState : public core::State {
 public:
  FakeState(int kind, int runMode, std::vector<std::string>& journal)
      : State(runMode), kind_(kind), journal_(journal) {}
  // `mode` belongs to the base class, which is destroyed after this body, so it can still be
  // logged here.
  ~FakeState() override { Log("delete"); }
  int Kind() const override { return kind_; }
  void Enter(State*) override { Log("enter"); }
  void Update() override { ++updates; }
  void Exit(State*) override { Log("exit"); }
  // Updates are counted rather than journaled, so ticks do not disturb the journals the tests
  // compare.
  int updates = 0;

 private:
  void Log(const char* what) {
    // An entry is the event, the kind and the mode: entering kind 1 in mode 0 gives "enter 1/0".
    journal_.push_back(std::string(what) + " " + std::to_string(kind_) + "/" +
                       std::to_string(mode));
  }
  int kind_;
  std::vector<std::string>& journal_;
};

// Stands in for the main window and for the host of message boxes. Messages arrive on the UI
// thread while the test reads them from its own, hence the mutex.
class RecordingWindow : public kit::MessageTarget, public core::MessageBoxHost {
 public:
  std::int64_t HandleMessage(std::uint32_t m, std::int64_t w, std::int64_t l) override {
    std::lock_guard lock(mutex);
    messages.push_back({m, w, l});
    return 0;
  }
  void ShowMessageBox(core::MessageBoxRequest request) override {
    // The box is recorded before the completion runs, because the completion releases the waiting
    // test, which then reads `boxes` without a lock.
    boxes.push_back(request.title + "|" + request.text);
    request.completion(1);
  }
  std::vector<std::array<std::int64_t, 3>> Messages() {
    // Hands out a copy made under the lock, so a test can walk it while further messages arrive.
    std::lock_guard lock(mutex);
    return messages;
  }
  std::mutex mutex;
  std::vector<std::array<std::int64_t, 3>> messages;
  std::vector<std::string> boxes;
};

// Gives each test a fresh LauncherCore before any member takes a reference to it.
struct FreshCore {
  FreshCore() { LauncherCore::ResetForTesting(); }
};

class LauncherCoreTest : public ::testing::Test {
 protected:
  LauncherCoreTest() {
    ui.Start();
    worker.Start();
  }
  ~LauncherCoreTest() override {
    // The threads stop first, so the states are not taken away from under a task that still uses
    // them.
    worker.Stop();
    ui.Stop();
    core.Worker().currentState.reset();  // they write into `journal`, which goes next
    core.Worker().preDownloadState.reset();
  }
  FreshCore fresh;
  LauncherCore& core = LauncherCore::Instance();
  void ExpectEveryVersionMapEmpty() {
    for (std::size_t slot = 0; slot < core::kVersionSlotCount; ++slot) {
      const auto name = static_cast<core::VersionSlot>(slot);
      EXPECT_TRUE(core.Worker().versionMaps[name].empty()) << core::SlotName(name);
    }
  }
  // Runs `f` on thread `id` and waits for it.
  void On(int id, std::function<void()> f) {
    // Besides running `f`, this serves as a barrier: tasks run in the order they were posted, so
    // once it returns, those posted earlier to that thread are done. A failed ASSERT leaves this
    // helper but not the test that called it.
    std::promise<void> done;
    auto future = done.get_future();
    ASSERT_TRUE(kit::PostTask(id, [&] {
      f();
      done.set_value();
    }));
    ASSERT_EQ(future.wait_for(5s), std::future_status::ready);
  }
  // The port at `path` delivers what clients send through the core, as the start-up wires it.
  void ServePort(platform::MessagePortServer& port, const std::string& path) {
    // An ASSERT in here ends the helper alone, which is why callers wrap it in
    // ASSERT_NO_FATAL_FAILURE.
    ASSERT_TRUE(
        port.Start(path, [this](platform::ConnectionId from, std::uint32_t m, std::int64_t w,
                                std::int64_t l) { core.DeliverPortMessage(from, m, w, l); }));
    // The core keeps the bare pointer. The ports are locals of the tests and end before the core
    // does, so a test detaches its port with AttachMessagePort(nullptr) before it returns.
    core.AttachMessagePort(&port);
  }
  std::unique_ptr<core::State> Make(int kind, int mode) {
    return std::make_unique<FakeState>(kind, mode, journal);
  }

  // Declared before the threads and so destroyed after them, since states on the worker write into
  // it.
  std::vector<std::string> journal;
  testing_support::RegisteredThread ui{kit::kUiThread};
  testing_support::RegisteredThread worker{kit::kWorkerThread};
};

TEST_F(LauncherCoreTest, ChangeStateFollowsTheSameKindRule) {
  // Collects the kinds before and after each change; -1 stands for no state. Of the six calls
  // below, three count as changes.
  std::vector<std::pair<int, int>> path;
  core.Hooks().onStateChange = [&](int from, int to) { path.emplace_back(from, to); };
  core.ChangeState(nullptr);  // none to none: nothing
  core.ChangeState(Make(1, 0));
  core.ChangeState(Make(1, 0));  // same kind, both launcher mode: discarded
  core.ChangeState(Make(1, 1));  // same kind, other mode class: replaces
  core.ChangeState(Make(1, 2));  // both non-zero modes: discarded
  core.ChangeState(Make(6, 1));
  EXPECT_EQ(path, (std::vector<std::pair<int, int>>{{-1, 1}, {1, 1}, {1, 6}}));
  // The order inside a replacement matters: the old state exits, the new one enters, and only then
  // is the old one deleted, so Enter can still look at its predecessor. A discarded state leaves
  // nothing but its "delete", as "1/2" does.
  EXPECT_EQ(journal, (std::vector<std::string>{"enter 1/0", "delete 1/0", "exit 1/0", "enter 1/1",
                                               "delete 1/0", "delete 1/2", "exit 1/1", "enter 6/1",
                                               "delete 1/1"}));
  EXPECT_EQ(core.Snapshot().currentKind.load(), 6);
  EXPECT_EQ(core.Snapshot().currentMode.load(), 1);
}

TEST_F(LauncherCoreTest, FirstTickStartsTheLauncherPipelineThenTicksBothStates) {
  // Records the mode the core asks for, to show that the first tick without a state starts a
  // preparation in launcher mode, 0.
  std::vector<int> modes;
  core.Hooks().stateFactory.prepare = [&](int mode) {
    modes.push_back(mode);
    return Make(core::kPrepare, mode);
  };
  core.Hooks().stateFactory.preDownload = [&] { return Make(8, 1); };
  On(kit::kWorkerThread, [&] { core.Tick(); });
  // A request that meets a running pipeline waits: the run owns the transfers.
  core.StartPreDownload();
  // An empty task as a barrier: once it has run, the worker has dealt with the request above, and
  // the missing state is a decision rather than a delay.
  On(kit::kWorkerThread, [] {});
  EXPECT_FALSE(core.Worker().preDownloadState);
  // Beside the ready state it runs, and both are ticked.
  On(kit::kWorkerThread, [&] {
    core.ChangeState(Make(core::kEnterGame, 0));
    core.Tick();
  });
  core.StartPreDownload();
  core.StartPreDownload();  // a running pre-download stays as it is
  On(kit::kWorkerThread, [&] { core.Tick(); });
  EXPECT_EQ(modes, (std::vector<int>{0}));
  // The ready state was ticked twice, once right after it was set and once after the pre-download
  // began. The pre-download saw only the second tick, so its count is 1.
  EXPECT_EQ(static_cast<FakeState*>(core.Worker().currentState.get())->updates, 2);
  ASSERT_TRUE(core.Worker().preDownloadState);
  EXPECT_EQ(static_cast<FakeState*>(core.Worker().preDownloadState.get())->updates, 1);
  // The second request left no "enter" of its own.
  EXPECT_EQ(std::count(journal.begin(), journal.end(), "enter 8/1"), 1);

  core.StopPreDownload(false);
  On(kit::kWorkerThread, [] {});
  EXPECT_FALSE(core.Worker().preDownloadState);
  EXPECT_EQ(journal.back(), "delete 8/1");
}

TEST_F(LauncherCoreTest, GamePipelineSetsPlayEvenWhenItKeepsTheCurrentState) {
  // The factory gives kind 1 in whatever mode is asked for, so the same-kind rule alone decides
  // whether a new state is kept.
  core.Hooks().stateFactory.prepare = [&](int mode) { return Make(1, mode); };
  core.StartLauncherPipeline();
  core.StartGamePipeline(true);   // replaces the launcher-mode preparation
  core.StartGamePipeline(false);  // a game-mode preparation is current: no new state
  On(kit::kWorkerThread, [] {});
  // The flag follows the last call, although that call brought no new state: true, then false,
  // leaves false.
  EXPECT_FALSE(core.Asks().playRequested.load());
  EXPECT_EQ(core.Snapshot().currentMode.load(), 1);
  EXPECT_EQ(std::count(journal.begin(), journal.end(), "enter 1/1"), 1);
  // From mode 1 back to 0 is a change of mode class, so the same kind is replaced this time.
  core.StartLauncherPipeline();
  On(kit::kWorkerThread, [] {});
  EXPECT_EQ(core.Snapshot().currentMode.load(), 0);
}

TEST_F(LauncherCoreTest, NotifyUiReachesTheMainWindowInOrder) {
  RecordingWindow window;
  // Had this been kept for later, the window would count 51 messages below instead of 50.
  core.NotifyUi(core::WM_STATE_CHANGED, 0, 0);  // no main window yet: dropped
  On(kit::kUiThread, [&] { core.RegisterMainWindow(&window); });
  On(kit::kWorkerThread, [&] {
    // The last parameter carries the running number, so the loop below can check the order as well
    // as the count.
    for (int i = 0; i < 50; ++i) core.NotifyUi(core::WM_DOWNLOAD_PROGRESS, 100, i);
  });
  // Waits until the UI thread has worked through the fifty messages, which were posted before this
  // task.
  On(kit::kUiThread, [] {});
  const auto messages = window.Messages();
  ASSERT_EQ(messages.size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(messages[i][2], i);

  // The answer comes back through the completion rather than as a return value, so the test waits
  // on a future. RecordingWindow answers 1.
  std::promise<int> answer;
  auto future = answer.get_future();
  core.ShowMessage(nullptr, "Request Failed:", "text", "", "STRING_OK",
                   [&](int a) { answer.set_value(a); });
  ASSERT_EQ(future.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(future.get(), 1);
  EXPECT_EQ(window.boxes, (std::vector<std::string>{"Request Failed:|text"}));
}

TEST_F(LauncherCoreTest, NotifyGameFindsTheGameByItsWindowClass) {
  testing_support::TempFolder temp;
  platform::MessagePortServer port;
  ASSERT_NO_FATAL_FAILURE(ServePort(port, temp / "p.sock"));
  EXPECT_FALSE(core.BringGameToFront());
  // Carries 1 where the later notice carries 3, so a message kept back for the game would show up
  // in the first Receive.
  core.NotifyGame(core::WM_PREDLC_STATUS, 0, 1);  // no game: dropped
  On(kit::kWorkerThread, [] {});

  // A second client of another class is connected first, so the core has to choose by class and
  // cannot just take the connection it finds.
  platform::MessagePortClient other;
  platform::MessagePortClient game;
  ASSERT_TRUE(other.Connect(temp / "p.sock", "launcher"));
  ASSERT_TRUE(game.Connect(temp / "p.sock", "UnityWndClass"));
  // The server may learn of the class a little after Connect has returned, so the test polls for
  // it.
  ASSERT_TRUE(testing_support::WaitFor([&] { return port.FindByClass("UnityWndClass"); }, 5s));
  core.NotifyGame(core::WM_PREDLC_STATUS, 0, 3);
  std::uint32_t m = 0;
  std::int64_t w = 0, l = 0;
  ASSERT_TRUE(game.Receive(m, w, l, 5s));
  EXPECT_EQ(m, core::WM_PREDLC_STATUS);
  EXPECT_EQ(l, 3);
  EXPECT_TRUE(core.BringGameToFront());
  ASSERT_TRUE(game.Receive(m, w, l, 5s));
  EXPECT_EQ(m, platform::kRaiseWindowMessage);

  // The game's announcement reaches the main window with its connection as the handle.
  RecordingWindow window;
  On(kit::kUiThread, [&] { core.RegisterMainWindow(&window); });
  // The 12345 is the client's own value and does not reach the window: the core puts the sender's
  // connection id in its place, so the window gets a handle it can send to.
  ASSERT_TRUE(game.Send(core::WM_GAME_WINDOW, 0, 12345));
  ASSERT_TRUE(testing_support::WaitFor([&] { return !window.Messages().empty(); }, 5s));
  EXPECT_EQ(window.Messages()[0][0], core::WM_GAME_WINDOW);
  EXPECT_EQ(static_cast<platform::ConnectionId>(window.Messages()[0][2]),
            port.FindByClass("UnityWndClass"));
  core.AttachMessagePort(nullptr);
}

// The worker answers the game from the pre-download news it sent itself, whatever window (or
// none) draws them: the status follows the page, the figures and the pause, and a pipeline run
// holds the pre-download back.
TEST_F(LauncherCoreTest, TheWorkerAnswersTheGameFromItsOwnPreDownloadNews) {
  testing_support::TempFolder temp;
  platform::MessagePortServer port;
  ASSERT_NO_FATAL_FAILURE(ServePort(port, temp / "p.sock"));
  platform::MessagePortClient game;
  ASSERT_TRUE(game.Connect(temp / "p.sock", core::kGameWindowClass));
  ASSERT_TRUE(
      testing_support::WaitFor([&] { return port.FindByClass(core::kGameWindowClass); }, 5s));
  // Puts an answer into one string, "message w l", so a single comparison covers the three values.
  // A missing answer shows as "no answer" after five seconds.
  auto next = [&] {
    std::uint32_t m = 0;
    std::int64_t w = 0, l = 0;
    if (!game.Receive(m, w, l, 5s)) return std::string("no answer");
    return std::to_string(m) + " " + std::to_string(w) + " " + std::to_string(l);
  };
  auto ask = [&](std::uint32_t question) {
    core.AnswerGame(question);  // what a window does with the question
    return next();
  };
  auto news = [&](std::uint32_t m, std::int64_t w, std::int64_t l) {
    // Sent from the worker, where the core keeps its own record of the news. No main window is
    // registered in this test, so the answers below cannot come from one.
    On(kit::kWorkerThread, [&] { core.NotifyUi(m, w, l); });
  };
  auto enginePaused = [&](bool paused) {
    On(kit::kWorkerThread, [&] { core.OnTransfersPaused(paused); });
  };
  // The status number follows this prefix. In this test 0 is the answer before any page, 1 before
  // the download, 2 paused or held back, 3 downloading and 4 finished.
  const std::string status = std::to_string(core::WM_PREDLC_STATUS) + " 0 ";
  const std::string speed = std::to_string(core::WM_PREDLC_SPEED) + " ";
  const std::string progress = std::to_string(core::WM_PREDLC_PROGRESS) + " ";

  EXPECT_EQ(ask(core::WM_GAME_ASK_PREDLC), status + "0");
  news(core::WM_PREDLC_PAGE, core::kPreDlcPageBefore, 0);
  EXPECT_EQ(ask(core::WM_GAME_ASK_PREDLC), status + "1");
  EXPECT_EQ(ask(core::WM_GAME_ASK_PROGRESS), progress + "0 0");

  // The stage is set before the figures because it decides whose they are: with kDownloading they
  // count for the pre-download, with kIdle, further down, they do not.
  core.Publish().predownloadStage = core::PreDownloadStage::kDownloading;
  news(core::WM_PREDLC_PAGE, core::kPreDlcPageDownload, core::kPreDlcPageDownloading);
  news(core::WM_DOWNLOAD_PROGRESS, 1000, 250);
  news(core::WM_DOWNLOAD_SPEED, 60, 4096);
  EXPECT_EQ(ask(core::WM_GAME_ASK_PREDLC), status + "3");
  EXPECT_EQ(ask(core::WM_GAME_ASK_PROGRESS), progress + "1000 250");
  EXPECT_EQ(ask(core::WM_GAME_ASK_SPEED), speed + "60 4096");

  // The pre-download's pause is the player's: the game hears of it at once.
  enginePaused(true);
  // Read with `next` and not `ask`: the game gets this status without a question.
  EXPECT_EQ(next(), status + "2");
  EXPECT_TRUE(core.Asks().predownloadUserPaused);
  // While paused, the speed is reported as "0 0", although the last news said 60 and 4096.
  EXPECT_EQ(ask(core::WM_GAME_ASK_SPEED), speed + "0 0");
  enginePaused(false);
  EXPECT_EQ(next(), status + "3");
  EXPECT_FALSE(core.Asks().predownloadUserPaused);

  // A pipeline run holds it back.
  core.Publish().currentKind = core::kCheckVersion;
  // Here the status is worked out when the question comes: only the published kind has changed,
  // and the pre-download's own stage is still downloading.
  EXPECT_EQ(ask(core::WM_GAME_ASK_PREDLC), status + "2");
  EXPECT_EQ(ask(core::WM_GAME_ASK_SPEED), speed + "0 0");
  core.Publish().currentKind = core::kEnterGame;

  // The game files' transfers are not the pre-download's: their pause and figures change
  // nothing the game is told.
  core.Publish().predownloadStage = core::PreDownloadStage::kIdle;
  enginePaused(true);
  news(core::WM_DOWNLOAD_PROGRESS, 5000, 10);
  EXPECT_FALSE(core.Asks().predownloadUserPaused);
  // The figures are still 1000 and 250, not 5000 and 10. As `ask` reads the next message to
  // arrive, this also shows that the pause above sent the game no status.
  EXPECT_EQ(ask(core::WM_GAME_ASK_PROGRESS), progress + "1000 250");
  enginePaused(false);

  news(core::WM_PREDLC_PAGE, core::kPreDlcPageFinish, 0);
  // The finished page decides the status although the stage is idle, and the speed falls to zero
  // with it.
  EXPECT_EQ(ask(core::WM_GAME_ASK_PREDLC), status + "4");
  EXPECT_EQ(ask(core::WM_GAME_ASK_SPEED), speed + "0 0");
  core.AttachMessagePort(nullptr);
}

// Any program of the user can reach the port: it delivers only what a client sends (a second
// start's hand-over and the tools' show and end, the game's announcement and questions), never
// the window's own notifications, and says so for each message it drops.
TEST_F(LauncherCoreTest, ThePortDeliversOnlyTheMessagesClientsSend) {
  testing_support::TempFolder temp;
  platform::MessagePortServer port;
  ASSERT_NO_FATAL_FAILURE(ServePort(port, temp / "p.sock"));
  RecordingWindow window;
  On(kit::kUiThread, [&] { core.RegisterMainWindow(&window); });
  const std::vector<std::uint32_t> clientMessages = {
      core::WM_SHOW_LAUNCHER,   core::WM_EXIT_LAUNCHER,     core::WM_GAME_WINDOW,
      core::WM_GAME_ASK_PREDLC, core::WM_GAME_ASK_PROGRESS, core::WM_GAME_ASK_SPEED};
  // Twenty numbers the port must drop: the window's own notifications, the messages meant for the
  // game, and at the end plain numbers, among them 0 and the largest 32-bit value.
  const std::vector<std::uint32_t> internal = {core::WM_TRAY_ICON,
                                               core::WM_HIDE_LAUNCHER,
                                               core::WM_STATE_CHANGED,
                                               core::WM_CHECK_PROGRESS,
                                               core::WM_DOWNLOAD_SPEED,
                                               core::WM_DOWNLOAD_PROGRESS,
                                               core::WM_DOWNLOAD_PAUSED,
                                               core::WM_LINKS_READY,
                                               core::WM_CONTENT_READY,
                                               core::WM_REFRESH_ACTION,
                                               core::WM_PREDLC_PAGE,
                                               core::WM_UI_TICK,
                                               core::WM_PREDLC_STATUS,
                                               core::WM_PREDLC_PROGRESS,
                                               core::WM_PREDLC_SPEED,
                                               platform::kRaiseWindowMessage,
                                               0,
                                               2024,
                                               2532,
                                               4294967295u};
  // Starts before the client connects, so that the lines printed for dropped messages are caught
  // from the first one on.
  testing::internal::CaptureStderr();
  platform::MessagePortClient client;
  ASSERT_TRUE(client.Connect(temp / "p.sock", "UnityWndClass"));
  for (std::size_t i = 0; i < internal.size(); ++i) {
    ASSERT_TRUE(client.Send(internal[i], 1, 1));
    // The six accepted messages are sent between the first dropped ones, which shows that a drop
    // neither ends the connection nor disturbs the message after it.
    if (i < clientMessages.size()) {
      ASSERT_TRUE(client.Send(clientMessages[i], 0, 0));
    }
  }
  // WM_SHOW_LAUNCHER was already sent once with 0 as its last parameter; the 1 tells this one
  // apart, so the wait below cannot end too early.
  ASSERT_TRUE(client.Send(core::WM_SHOW_LAUNCHER, 1, 1));  // the last one
  ASSERT_TRUE(testing_support::WaitFor(
      [&] {
        const auto messages = window.Messages();
        return !messages.empty() && messages.back()[0] == core::WM_SHOW_LAUNCHER &&
               messages.back()[2] == 1;
      },
      5s));
  core.AttachMessagePort(nullptr);
  // The port is stopped before the captured output is fetched, so it prints nothing more while the
  // lines are counted.
  port.Stop();
  const std::string printed = testing::internal::GetCapturedStderr();
  std::vector<std::uint32_t> delivered;
  for (const auto& message : window.Messages())
    delivered.push_back(static_cast<std::uint32_t>(message[0]));
  // Seven messages in all: the six in the order they were sent, then the closing one.
  std::vector<std::uint32_t> expected = clientMessages;
  expected.push_back(core::WM_SHOW_LAUNCHER);
  EXPECT_EQ(delivered, expected);
  // One line for each dropped message, so twenty line ends.
  EXPECT_EQ(static_cast<std::size_t>(std::count(printed.begin(), printed.end(), '\n')),
            internal.size())
      << printed;
  EXPECT_NE(printed.find("message port: dropped message 2326 from a client"), std::string::npos)
      << printed;
}

// The announced game window is forgotten once its connection closes, so a game that starts
// again is found by its class instead of the stale id (and is not started a second time).
TEST_F(LauncherCoreTest, AGameWindowWhoseConnectionClosedGivesWayToTheNextGame) {
  testing_support::TempFolder temp;
  platform::MessagePortServer port;
  // Delivers nothing to the core, as this test sets the game window by hand below instead of
  // sending an announcement.
  ASSERT_TRUE(port.Start(temp / "p.sock",
                         [](platform::ConnectionId, std::uint32_t, std::int64_t, std::int64_t) {}));
  core.AttachMessagePort(&port);
  {
    // The inner block ends this client's life and with it the connection.
    platform::MessagePortClient first;
    ASSERT_TRUE(first.Connect(temp / "p.sock", "UnityWndClass"));
    ASSERT_TRUE(testing_support::WaitFor([&] { return port.FindByClass("UnityWndClass"); }, 5s));
    core.SetGameWindow(port.FindByClass("UnityWndClass"));  // as its announcement sets it
  }
  // The server notices a closed connection some time later; asking the core before that could
  // still find the old one.
  ASSERT_TRUE(testing_support::WaitFor([&] { return !port.FindByClass("UnityWndClass"); }, 5s));
  EXPECT_FALSE(core.BringGameToFront());

  platform::MessagePortClient next;
  ASSERT_TRUE(next.Connect(temp / "p.sock", "UnityWndClass"));
  ASSERT_TRUE(testing_support::WaitFor([&] { return port.FindByClass("UnityWndClass"); }, 5s));
  // The core still had the first game's id set, so success here, and the message received below,
  // show that it went on to search by class.
  EXPECT_TRUE(core.BringGameToFront());
  std::uint32_t m = 0;
  std::int64_t w = 0, l = 0;
  ASSERT_TRUE(next.Receive(m, w, l, 5s));
  EXPECT_EQ(m, platform::kRaiseWindowMessage);
  core.AttachMessagePort(nullptr);
}

TEST_F(LauncherCoreTest, RunGameStartsTaloWithOneArgumentWordInTheGameFolder) {
  testing_support::TempFolder temp;
  const std::string game = temp / "Vantora Game";
  // The folder's name holds a space, so a path split at spaces would not find the program.
  util::CreateFolderTree(game);
  // The helper takes the game's place under its file name and needs the execute permission. It
  // writes its working folder and its arguments to record.txt.
  ASSERT_TRUE(util::CopyFileOver(TEST_HELPER_EXE, game + "/TALO.exe", 0755));
  // The argument count is 2 in each case, the program and one word: an empty argument is still
  // passed, and "a b; rm -rf x" arrives whole, neither split nor read by a shell.
  struct Case {
    const char* arguments;
    const char* record;
  } cases[] = {
      {"", "argc=2\narg=[]\n"},
      {"0123456789abcdef0123456789abcdef", "argc=2\narg=[0123456789abcdef0123456789abcdef]\n"},
      {"a b; rm -rf x", "argc=2\narg=[a b; rm -rf x]\n"},
  };
  core.SetGamePath(game);
  for (const auto& c : cases) {
    // Removes the previous case's record, so the text read below comes from this run.
    util::DeleteFile(game + "/record.txt");
    core.RunGame(c.arguments);
    const std::string expected = "cwd=" + game + "\n" + c.record;
    // Comparing the whole text also covers a record that is only half written: the poll goes on
    // until it is complete.
    EXPECT_TRUE(testing_support::WaitFor(
        [&] { return testing_support::ReadText(game + "/record.txt") == expected; }, 10s))
        << testing_support::ReadText(game + "/record.txt");
  }
}

TEST_F(LauncherCoreTest, InitializeWorkerResetsFlagsSlotsAndListsPredownloads) {
  testing_support::TempFolder temp;
  // InitializeWorker looks for "./update/predownload" relative to the current folder, so the test
  // moves into one of its own.
  testing_support::ScopedCurrentFolder current(temp.path());
  util::CreateFolderTree("./update/predownload/1_2_3");
  util::CreateFolderTree("./update/predownload/1_3_0");
  // The four values are set to something other than what a fresh start gives, so the checks below
  // can tell a reset from a value that was left alone.
  core.Publish().launcherReplaced = true;
  core.Worker().announceLauncherUpdate = false;
  core.Asks().skinChange = -1;
  core.Worker().versionMaps[core::VersionSlot::kLocalGame].insert_or_assign("a", {"x", 1});
  core.InitializeWorker();
  EXPECT_FALSE(core.Snapshot().launcherReplaced.load());
  EXPECT_TRUE(core.Worker().announceLauncherUpdate);
  EXPECT_EQ(core.Asks().skinChange.load(), 0);
  ExpectEveryVersionMapEmpty();
  // The folders are listed by bare name, without the path.
  EXPECT_EQ(core.Worker().predownloadFolders, (std::vector<std::string>{"1_2_3", "1_3_0"}));
  EXPECT_EQ(core.Snapshot().localLauncherVersion.Get(), "1.0.0");

  // Put in place directly instead of through ChangeState, so the journal has no "enter" and the
  // deletion at shutdown is its only entry.
  core.Worker().currentState = Make(6, 1);
  core.ShutdownWorker();
  ExpectEveryVersionMapEmpty();
  EXPECT_EQ(journal, (std::vector<std::string>{"delete 6/1"})) << "deleted without Exit";
}

}  // namespace
