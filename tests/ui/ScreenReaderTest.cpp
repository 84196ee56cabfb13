// What a screen reader finds of the real launcher on a real X display: its AT-SPI tree, read by
// tests/ui/atspi_tree.py over a session bus of the test's own with accessibility switched on.
// Skipped where Xvfb, D-Bus, the accessibility bus or its Python client are missing
// (scripts/install-deps installs them).
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/LauncherCore.h"
#include "kit/Box.h"
#include "support/ChildProcess.h"
#include "ui/OptionsBox.h"
#include "ui/UiTestSupport.h"
#include "ui/UiText.h"
#include "ui/XDisplayFixture.h"
#include "util/FileOps.h"

namespace {

using namespace std::chrono_literals;
using testing_support::ChildProcess;
using testing_support::WaitFor;
using ui_test::HasProgram;
using ui_test::Output;
using ui_test::ScopedEnv;

// One node of the tree as the script prints it.
struct Node {
  int depth = 0;
  std::string role, name, states;
  bool Has(const std::string& state) const {
    return ("," + states + ",").find("," + state + ",") != std::string::npos;
  }
};

std::vector<Node> ParseTree(const std::string& text) {
  std::vector<Node> nodes;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
      fields.push_back(line.substr(start, tab - start));
    fields.push_back(line.substr(start));
    if (fields.size() != 4 || fields[0].empty() || !std::isdigit(fields[0][0])) continue;
    nodes.push_back({std::stoi(fields[0]), fields[1], fields[2], fields[3]});
  }
  return nodes;
}

const Node* Find(const std::vector<Node>& tree, const std::string& role, const std::string& name) {
  for (const Node& node : tree) {
    if (node.role == role && node.name == name) return &node;
  }
  return nullptr;
}

// The names of the controls of a tree: what a name must never be.
void CollectIds(const kit::Control* control, std::set<std::string>& ids) {
  if (!control->name().empty()) ids.insert(control->name());
  if (auto* box = dynamic_cast<const kit::Box*>(control)) {
    for (int i = 0; i < box->Count(); ++i) CollectIds(box->ItemAt(i), ids);
  }
}

class ScreenReaderTest : public ui_test::XDisplayTest {
 protected:
  void SetUp() override {
    XDisplayTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    if (!HasProgram("dbus-daemon") || access("/usr/libexec/at-spi-bus-launcher", X_OK) != 0 ||
        Output("/usr/bin/python3 -c 'import gi; gi.require_version(\"Atspi\", \"2.0\"); "
               "from gi.repository import Atspi' 2>/dev/null && echo ok") != "ok\n")
      GTEST_SKIP() << "dbus-daemon, at-spi2-core or gir1.2-atspi-2.0 missing";
    // A session bus of our own: the accessibility bus is started on it when first asked for,
    // and ends with it. Its address is set before it starts, so the services it starts know
    // it and none of them launches a bus of its own when it goes.
    const std::string socket = folder_.root / "bus";
    const std::string address = "unix:path=" + socket;
    env_.push_back(std::make_unique<ScopedEnv>("DBUS_SESSION_BUS_ADDRESS", address.c_str()));
    bus_ = std::make_unique<ChildProcess>(
        "/usr/bin/dbus-daemon",
        std::vector<std::string>{"--session", "--nofork", "--nopidfile", "--address=" + address},
        "", folder_.root / "bus.txt");
    ASSERT_TRUE(WaitFor([&] { return access(socket.c_str(), F_OK) == 0; }, 10s))
        << testing_support::ReadText(folder_.root / "bus.txt");
    env_.push_back(std::make_unique<ScopedEnv>("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1"));
    // English where the build does not fix the language.
    env_.push_back(std::make_unique<ScopedEnv>("LANG", "en_US.UTF-8"));
    env_.push_back(std::make_unique<ScopedEnv>("LC_ALL", nullptr));
    env_.push_back(std::make_unique<ScopedEnv>("LC_MESSAGES", nullptr));
  }

  void TearDown() override {
    launcher_.reset();
    if (bus_) {
      bus_->Signal(SIGTERM);
      bus_->Wait(5s);
      bus_.reset();
    }
    env_.clear();
    XDisplayTest::TearDown();
  }

  // The launcher's tree now; empty (and the script's words in `output_`) when unreadable.
  std::vector<Node> Tree() {
    output_ = Output("/usr/bin/python3 '" SOURCE_DIR "/tests/ui/atspi_tree.py' " +
                     std::to_string(launcher_->pid()) + " 10 2>&1");
    return ParseTree(output_);
  }

  // Reads the tree until `condition` holds for it (a key takes a moment to arrive).
  template <typename Condition>
  bool TreeComesTo(Condition condition) {
    return WaitFor([&] { return condition(Tree()); }, 5s);
  }

  std::unique_ptr<ChildProcess> bus_;
  std::vector<std::unique_ptr<ScopedEnv>> env_;
  std::string output_;
};

TEST_F(ScreenReaderTest, NamedControlsShownPagesAndTheCloseQuestionByKeys) {
  // The texts of the launcher's language (the build's channel may fix it; else the locale
  // set above), the controls' ids and where the close button is, from the same skin laid out
  // in this process.
  const std::string language = std::string(core::BuildChannel()) == "CHANNEL_TW" ? "zh_TW" : "en";
  std::map<std::string, std::string> text;
  std::set<std::string> ids;
  QPoint close;
  const std::vector<std::string> keys = {"STRING_GAME_TITLE",
                                         "STRING_SETTING",
                                         "STRING_BUTTON_MINIMIZE",
                                         "STRING_BUTTON_CLOSE",
                                         "STRING_LINK_FACEBOOK",
                                         "STRING_LINK_YOUTUBE",
                                         "STRING_LINK_DISCORD",
                                         "STRING_LINK_FAQ",
                                         "STRING_BUTTON_PAUSE_DOWNLOAD",
                                         "STRING_BUTTON_RESUME_DOWNLOAD",
                                         "STRING_PREDLC_TITLE",
                                         "STRING_BUTTON_PAUSE_PREDLC",
                                         "STRING_SHUT_OPTION_NOTICE",
                                         "STRING_SHUT_OPTION_MINIMIZE",
                                         "STRING_SHUT_OPTION_EXIT"};
  {
    ui_test::LauncherScope scope(language);
    ui::MainForm& main = scope.OpenMain();
    main.LayoutNow();
    close = main.FindControl("btn_close")->rect().center() - main.ClientRect().topLeft();
    CollectIds(main.root(), ids);
    ui::OptionsRequest question{"STRING_SHUT_OPTION_NOTICE",
                                "shutdown_options",
                                {"STRING_SHUT_OPTION_TRAYICON", "STRING_SHUT_OPTION_EXIT"},
                                0,
                                "STRING_CONFIRM"};
    ui::OptionsBox* box = ui::OpenDialog(new ui::OptionsBox(question), &main, nullptr);
    ASSERT_TRUE(box);
    CollectIds(box->root(), ids);
    for (const std::string& key : keys) {
      text[key] = ui::Text(key);
      // New keys are written in English first; a kit without the fallback to English leaves
      // them empty in the other languages.
      if (text[key].empty())
        GTEST_SKIP() << "the " << language << " table lacks " << key
                     << ", and the kit does not fall back to English";
    }
  }
  const std::string window = Start();
  ASSERT_FALSE(window.empty()) << LauncherOutput();
  std::vector<Node> tree = Tree();
  ASSERT_FALSE(tree.empty()) << output_;

  // The main window goes by the game's title.
  EXPECT_TRUE(Find(tree, "frame", text["STRING_GAME_TITLE"])) << output_;
  std::set<std::string> buttons;
  for (const Node& node : tree) {
    const bool control = node.role == "push button" || node.role == "radio button" ||
                         node.role == "check box" || node.role == "text";
    if (!control || !node.Has("showing")) continue;
    EXPECT_FALSE(node.name.empty()) << node.role << " without a name\n" << output_;
    EXPECT_EQ(ids.count(node.name), 0u) << node.role << " named by its id " << node.name;
    EXPECT_NE(node.name.rfind("STRING_", 0), 0u) << node.role << " named by a key " << node.name;
    if (node.role == "push button") buttons.insert(node.name);
  }
  // Title bar and community links.
  for (const char* key :
       {"STRING_SETTING", "STRING_BUTTON_MINIMIZE", "STRING_BUTTON_CLOSE", "STRING_LINK_FACEBOOK",
        "STRING_LINK_YOUTUBE", "STRING_LINK_DISCORD", "STRING_LINK_FAQ"}) {
    EXPECT_EQ(buttons.count(text[key]), 1u) << key << "\n" << output_;
  }
  // Nothing of the hidden pages: no download is running and no pre-download is on offer.
  for (const Node& node : tree) {
    EXPECT_NE(node.role, "progress bar") << output_;
    for (const char* key : {"STRING_BUTTON_PAUSE_DOWNLOAD", "STRING_BUTTON_RESUME_DOWNLOAD",
                            "STRING_PREDLC_TITLE", "STRING_BUTTON_PAUSE_PREDLC"}) {
      EXPECT_NE(node.name, text[key]) << node.role << "\n" << output_;
    }
  }

  // The first close asks how closing should behave; the question is the dialog's title.
  ClickAt(Origin(window) + close);
  std::string dialog;
  ASSERT_TRUE(
      WaitFor([&] { return !(dialog = FindShownWindow(ui::kOptionsBoxClass)).empty(); }, 10s))
      << LauncherOutput();
  EXPECT_EQ(Output("xdotool getwindowname " + dialog), text["STRING_SHUT_OPTION_NOTICE"] + "\n");
  // No notification area here: the first answer minimises.
  const std::string tray = text["STRING_SHUT_OPTION_MINIMIZE"];
  const std::string exit = text["STRING_SHUT_OPTION_EXIT"];
  // The selected radio button, and whether it has the focus; empty when none is checked.
  const auto checked = [&](const std::vector<Node>& nodes, bool focused) {
    for (const Node& node : nodes) {
      if (node.role == "radio button" && node.Has("checked") && node.Has("focused") == focused)
        return node.name;
    }
    return std::string();
  };
  ASSERT_TRUE(TreeComesTo([&](const std::vector<Node>& nodes) {
    return Find(nodes, "frame", text["STRING_SHUT_OPTION_NOTICE"]) && checked(nodes, false) == tray;
  })) << output_;
  // From the confirm button back to the first option, then through the group, wrapping.
  Output("xdotool windowactivate --sync " + dialog + " key shift+Tab shift+Tab Down");
  EXPECT_TRUE(TreeComesTo([&](const auto& nodes) { return checked(nodes, true) == exit; }))
      << output_;
  Output("xdotool key Down");
  EXPECT_TRUE(TreeComesTo([&](const auto& nodes) { return checked(nodes, true) == tray; }))
      << output_;
  Output("xdotool key Up");
  EXPECT_TRUE(TreeComesTo([&](const auto& nodes) { return checked(nodes, true) == exit; }))
      << output_;
}

}  // namespace
