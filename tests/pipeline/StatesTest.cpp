// The pipeline's helpers: the gate query and answer, and taking pre-downloaded files.
#include <gtest/gtest.h>

#include "core/LauncherCore.h"
#include "data/Telemetry.h"
#include "pipeline/States.h"
#include "support/TempFolder.h"
#include "transfer/ResumeFile.h"
#include "util/FileOps.h"
#include "util/Md5.h"

namespace {

using testing_support::ReadText;
using testing_support::TempFolder;
using testing_support::WriteText;

std::string WithoutBlanks(std::string text) {
  std::erase_if(text, [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; });
  return text;
}

TEST(StatesTest, GateQueryCarriesKeyMachineAndQaWithoutWhiteSpace) {
  core::LauncherCore::ResetForTesting();
  core::LauncherCore& core = core::LauncherCore::Instance();
  const std::string udid = WithoutBlanks(data::MachineId());
  // No key and no game installed: the channel's key form with an empty version.
  EXPECT_EQ(pipeline::GateQuery(), "get/urls?key=WIN10TW_&udid=" + udid);
  core.Publish().localGameVersion = "1_2_3";
  EXPECT_EQ(pipeline::GateQuery(), "get/urls?key=WIN10TW_1_2_3&udid=" + udid);
  data::ServiceSettings settings;
  settings.GateKey = " my key\t";
  settings.QaGate = true;
  core.SetServiceSettings(settings);
  EXPECT_EQ(pipeline::GateQuery(), "get/urls?key=mykey&udid=" + udid + "&is_qa=true");
  core::LauncherCore::ResetForTesting();
}

// The error box's detail is a path and a server's words: in Arabic it is isolated, so digits
// and brackets at its start are not reordered into the text before it.
TEST(StatesTest, ErrorBoxTextIsolatesTheDetailInArabicOnly) {
  core::LauncherCore::ResetForTesting();
  core::LauncherCore& core = core::LauncherCore::Instance();
  core.Hooks().languageTable = [](const std::string& key) {
    return key == "STRING_ERROR_UPDATE" ? std::string("Failed") : std::string();
  };
  core.User().userSettings.languageCode = "en";
  core.PublishUserFacts();
  EXPECT_EQ(pipeline::ErrorBoxText("23,206", "Game/t.pak"), "Failed:23,206(Game/t.pak)");
  EXPECT_EQ(pipeline::ErrorBoxText("23,206", ""), "Failed:23,206");
  core.User().userSettings.languageCode = "ar";
  core.PublishUserFacts();
  EXPECT_EQ(pipeline::ErrorBoxText("23,206", "Game/t.pak"),
            "Failed:\u2068"
            "23,206(Game/t.pak)\u2069");
  core::LauncherCore::ResetForTesting();
}

TEST(StatesTest, GameGateAnswers) {
  struct Case {
    const char* body;
    bool ok;
    std::vector<std::string> dlc;
    std::vector<std::string> preDlc;
    const char* error;
  } cases[] = {
      {R"({"DlcAddr": "a"})", true, {"a"}, {}, ""},
      {R"({"DlcAddr": ["a", "b"], "Others": "{\"PreDlcAddr\": [\"p\"]}"})",
       true,
       {"a", "b"},
       {"p"},
       ""},
      // "Others" that is not JSON text leaves the pre-download addresses empty.
      {R"({"DlcAddr": "a", "Others": "not json"})", true, {"a"}, {}, ""},
      // Found inside an object that stands in an array, as every pipeline lookup does.
      {R"({"Servers": [{"DlcAddr": "n"}]})", true, {"n"}, {}, ""},
      {R"({"DlcAddr": null})", false, {}, {}, "Get DlcAddr failed"},
      {R"({"DlcAddr": []})", false, {}, {}, "Get DlcAddr failed"},
      {R"({"Others": "{\"DlcAddr\": \"x\"}"})", false, {}, {}, "Get DlcAddr failed"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> dlc{"old"}, preDlc{"old"};
    std::string error;
    EXPECT_EQ(pipeline::ParseGameGateAnswer(c.body, dlc, preDlc, error), c.ok) << c.body;
    if (c.ok) {
      EXPECT_EQ(dlc, c.dlc) << c.body;
      EXPECT_EQ(preDlc, c.preDlc) << c.body;
    } else {
      EXPECT_EQ(error, c.error) << c.body;
    }
  }
  std::vector<std::string> dlc, preDlc;
  std::string error;
  EXPECT_FALSE(pipeline::ParseGameGateAnswer("<html>", dlc, preDlc, error));
  EXPECT_FALSE(error.empty());
}

class TakePredownloadedTest : public ::testing::Test {
 protected:
  // The pre-download stores a file under the digest the map gives it.
  std::string source() { return temp / ("pre/" + md5); }
  std::string target() { return temp / "update/dir/file.bin"; }
  void Record(const std::string& path, const std::string& digest) {
    transfer::WriteResumeFile(path, digest, {{0, 4, 9}});
  }
  void Take() { pipeline::TakePredownloaded(temp / "pre", temp / "update", "dir/file.bin", md5); }
  TempFolder temp;
  std::string md5 = util::Md5OfBytes("complete");
  void SetUp() override { util::CreateFolderTree(temp / "pre"); }
};

// Where the pre-downloaded files go; whether one counts as complete the download decides, by
// its digest (DownloaderTest.LocalFilesAreCheckedBeforeTheyCount, PredownloadEndToEndTest).
TEST_F(TakePredownloadedTest, CompleteAndPartialFilesMoveWithTheirRecords) {
  Take();
  EXPECT_FALSE(util::IsFile(target())) << "nothing pre-downloaded";

  WriteText(source(), "complete");
  Take();
  EXPECT_EQ(ReadText(target()), "complete");
  EXPECT_FALSE(util::IsFile(source()));
  EXPECT_FALSE(util::IsFile(transfer::ResumePath(target())));

  util::DeleteFolderTree(temp / "update");
  WriteText(source(), "part");
  Record(source(), md5);
  Take();
  EXPECT_EQ(ReadText(target()), "part") << "the download resumes the moved part";
  EXPECT_TRUE(transfer::ResumeFileMatches(target(), md5));
  EXPECT_FALSE(util::IsFile(transfer::ResumePath(source())));

  // A part pre-downloaded under a launcher that kept its records at "<file>.cfg".
  util::DeleteFolderTree(temp / "update");
  WriteText(source(), "part");
  WriteText(source() + ".cfg", transfer::ResumeText(md5, {{0, 4, 9}}));
  Take();
  EXPECT_EQ(ReadText(target()), "part");
  EXPECT_TRUE(transfer::ResumeFileMatches(target(), md5));
  EXPECT_FALSE(util::IsFile(source() + ".cfg"));
}

TEST_F(TakePredownloadedTest, ExistingTargetsDecideByTheirRecords) {
  // A partial target of this file stays while the pre-downloaded copy is partial too...
  md5 = util::Md5OfBytes("partial source");
  util::CreateFolderTree(temp / "update/dir");
  WriteText(target(), "partial target");
  Record(target(), md5);
  WriteText(source(), "partial source");
  Record(source(), md5);
  Take();
  EXPECT_EQ(ReadText(target()), "partial target");
  // ...and gives way to a complete one.
  util::DeleteFile(transfer::ResumePath(source()));
  Take();
  EXPECT_EQ(ReadText(target()), "partial source");
  EXPECT_FALSE(util::IsFile(transfer::ResumePath(target())));

  // A target whose record belongs to another file is replaced.
  md5 = util::Md5OfBytes("new");
  WriteText(target(), "other file");
  Record(target(), "def");
  WriteText(source(), "new");
  Take();
  EXPECT_EQ(ReadText(target()), "new");
  EXPECT_FALSE(util::IsFile(transfer::ResumePath(target())));

  // A target without a record is complete and left alone.
  WriteText(source(), "pre");
  Take();
  EXPECT_EQ(ReadText(target()), "new");
}

}  // namespace
