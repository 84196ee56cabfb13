// The folder browser: where it opens (the nearest existing folder of the one asked for) and its
// answers, on Qt's own dialog read off screen.
#include <gtest/gtest.h>

#include <QFileDialog>
#include <QTimer>
#include <cstdlib>
#include <optional>

#include "kit/FolderBrowser.h"
#include "kit/KitTestSupport.h"
#include "support/TempFolder.h"
#include "util/FileOps.h"

namespace {

using testing_support::TempFolder;

// HOME pointed at a folder of the test, and back afterwards.
class HomeScope {
 public:
  explicit HomeScope(const std::string& home) {
    if (const char* value = std::getenv("HOME")) previous_ = value;
    setenv("HOME", home.c_str(), 1);
  }
  ~HomeScope() {
    if (previous_)
      setenv("HOME", previous_->c_str(), 1);
    else
      unsetenv("HOME");
  }

 private:
  std::optional<std::string> previous_;
};

// <root>/games (a folder), <root>/notes.txt (a file), <root>/home (the user's home); the
// current folder is <root>/games.
class FolderBrowserTest : public ::testing::Test {
 protected:
  FolderBrowserTest() : home_(root_ / "home") {
    util::CreateFolderTree(root_ / "games");
    util::CreateFolderTree(root_ / "home");
    testing_support::WriteText(root_ / "notes.txt", "x");
  }
  TempFolder root_;
  HomeScope home_;
};

TEST_F(FolderBrowserTest, OpensAtTheNearestExistingFolder) {
  struct Case {
    const char* name;
    std::string asked;
    std::string expected;
  };
  const std::string root = root_.path();
  const Case cases[] = {
      {"existing folder", root + "/games", root + "/games"},
      {"trailing separator", root + "/games/", root + "/games"},
      {"missing leaf", root + "/games/Vantora Game", root + "/games"},
      {"several levels missing", root + "/games/a/b/Vantora Game", root + "/games"},
      {"dot-dot inside", root + "/games/a/../../missing", root},
      {"a file in the way", root + "/notes.txt/Vantora Game", root},
      {"the path is a file", root + "/notes.txt", root},
      {"nothing below the root", "/no-such-folder-here/Vantora Game", "/"},
      {"the root", "/", "/"},
      {"empty path", "", root + "/home"},
      {"relative, existing", "deeper/..", root + "/games"},
      {"relative, missing", "Vantora Game/data", root + "/games"},
  };
  testing_support::ScopedCurrentFolder current(root + "/games");
  for (const Case& c : cases)
    EXPECT_EQ(kit::NearestExistingFolder(c.asked), c.expected) << c.name << ": " << c.asked;
}

// The completion's answer for a chosen and a cancelled dialog, and what the dialog was made
// of: the title, the start folder, the labels given (an empty one keeps Qt's), the direction.
TEST_F(FolderBrowserTest, AnswersFromQtsDialog) {
  util::CreateFolderTree(root_ / "games/chosen");
  kit::FolderRequest request;
  request.title = "Pick a folder";
  request.startFolder = root_ / "games/Vantora Game";
  request.labels.accept = "Take";
  request.labels.lookIn = "Inside:";
  request.direction = kit::FolderDialogDirection::kRightToLeft;
  for (const QString& choose : {QString(), QString::fromStdString(root_ / "games/chosen")}) {
    std::optional<std::pair<bool, std::string>> answer;
    kit::BrowseForFolder(nullptr, request, [&answer](bool chosen, const std::string& folder) {
      answer.emplace(chosen, folder);
    });
    EXPECT_FALSE(answer) << "the completion runs later";
    const kit_test::SeenFolderDialog seen = kit_test::AnswerFolderDialog(choose);
    ASSERT_TRUE(seen.opened);
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, std::make_pair(!choose.isEmpty(), choose.toStdString()));
    EXPECT_EQ(seen.title, "Pick a folder");
    EXPECT_EQ(seen.directory.toStdString(), root_ / "games");
    EXPECT_EQ(seen.accept, "Take");
    EXPECT_EQ(seen.lookIn, "Inside:");
    EXPECT_EQ(seen.reject, QFileDialog().labelText(QFileDialog::Reject));
    EXPECT_EQ(seen.direction, Qt::RightToLeft);
  }
}

// Closed before the dialog opened, the owner takes nothing with it and nothing answers.
TEST_F(FolderBrowserTest, OwnerGoneBeforeItOpensDropsTheRequest) {
  auto owner = std::make_unique<QWidget>();
  bool answered = false;
  kit::BrowseForFolder(owner.get(), kit::FolderRequest(),
                       [&answered](bool, const std::string&) { answered = true; });
  owner.reset();
  bool waited = false;
  QTimer::singleShot(200, [&waited] { waited = true; });
  const kit_test::SeenFolderDialog seen =
      kit_test::AnswerFolderDialog({}, [&] { return waited || answered; });
  EXPECT_FALSE(seen.opened);
  EXPECT_FALSE(answered);
}

}  // namespace
