// The folder chooser of the install location, on Qt's real dialog read off screen: it opens at
// the game folder (or its nearest existing parent) and speaks the launcher's language, from
// Qt's tables where Qt has one and from the launcher's tables where it has none.
#include <gtest/gtest.h>

#include <QString>
#include <memory>
#include <string>

#include "kit/KitTestSupport.h"
#include "kit/Package.h"
#include "kit/Skin.h"
#include "ui/SetupPathForm.h"
#include "ui/UiModule.h"
#include "ui/UiTestSupport.h"
#include "ui/UiText.h"
#include "util/FileOps.h"

namespace {

using ui_test::LauncherScope;

core::LauncherCore& Core() { return core::LauncherCore::Instance(); }

// The shipped package with lines added to one language table.
class AddedTextsReader : public kit::ResourceReader {
 public:
  AddedTextsReader(const std::string& language, std::string lines)
      : package_(kit::Package::OpenFile(SKIN_PACKAGE)),
        table_("resources/lang/" + language + ".ini"),
        lines_(std::move(lines)) {}
  bool ReadFile(const std::string& path, std::string& bytes) override {
    if (!package_ || !package_->ReadFile(path, bytes)) return false;
    if (path == table_) bytes += "\n" + lines_;
    return true;
  }

 private:
  std::unique_ptr<kit::ResourceReader> package_;
  std::string table_;
  std::string lines_;
};

struct ChooserCase {
  const char* language;
  const char* addedTexts;  // lines added to the language's table
  const char* lookIn;
  const char* folderName;
  const char* fileType;
  const char* accept;  // the launcher's words, in every language
  const char* reject;
  const char* nameColumn;
  const char* folderKind;
  const char* fileTypeItem;
  Qt::LayoutDirection direction;
};

// The game folder does not exist yet: the chooser opens at its parent. Qt's tables give the
// labels in Traditional Chinese, Japanese and Arabic, the launcher's words fill what they lack
// (a folder's type in Traditional Chinese; Qt's own "Name" wins over the launcher's). Qt has
// no table in Vietnamese: the launcher's table speaks there. Lines put into a table here win
// over its shipped ones.
TEST(FolderChooserTest, OpensAtTheGameFolderInTheLaunchersLanguage) {
  const ChooserCase cases[] = {
      {"zh_TW", "STRING_FOLDER_KIND = 資料夾\nSTRING_FOLDER_COLUMN_NAME = 名字\n", "尋找於：",
       "目錄：", "檔案型態：", "確定", "取消", "名稱", "資料夾", "資料夾", Qt::LeftToRight},
      {"ja", "", "アドレス:", "ディレクトリ:", "ファイルの種類:", "OK", "キャンセル", "名前",
       "フォルダー", "ディレクトリ", Qt::LeftToRight},
      {"ar", "", "اعثر في:", "الدّليل:", "الملفّات من النّوع:", "تأكيد", "إلغاء", "الاسم", "مجلد",
       "الأدّلة", Qt::RightToLeft},
      {"en", "", "Look in:", "Directory:", "Files of type:", "CONFIRM", "CANCEL", "Name", "Folder",
       "Directories", Qt::LeftToRight},
      {"vi",
       "STRING_FOLDER_LOOK_IN = Tìm trong:\nSTRING_FOLDER_NAME = Thư mục:\n"
       "STRING_FOLDER_TYPE = Loại tệp:\nSTRING_FOLDER_COLUMN_NAME = Tên\n"
       "STRING_FOLDER_KIND = Thư mục\nSTRING_FOLDER_TYPE_FOLDERS = Các thư mục\n",
       "Tìm trong:", "Thư mục:", "Loại tệp:", "XÁC NHẬN", "HỦY", "Tên", "Thư mục", "Các thư mục",
       Qt::LeftToRight},
  };
  for (const ChooserCase& c : cases) {
    SCOPED_TRACE(c.language);
    AddedTextsReader reader(c.language, c.addedTexts);
    LauncherScope scope(c.language);
    kit::Skin::Current().Start(&reader, c.language);
    ui::MainForm& main = scope.OpenMain();
    const std::string games = scope.folder() / "games";
    ASSERT_TRUE(util::CreateFolderTree(games));
    Core().User().userSettings.gamePath = games + "/Vantora Game";
    ui::SetupPathForm* form = ui::OpenDialog(new ui::SetupPathForm, &main, [](int) {});
    ASSERT_TRUE(form);
    ASSERT_TRUE(kit_test::ClickControl(*form, "btn_change"));
    const kit_test::SeenFolderDialog seen = kit_test::AnswerFolderDialog();
    ASSERT_TRUE(seen.opened);
    EXPECT_EQ(seen.directory.toStdString(), games);
    EXPECT_EQ(seen.title.toStdString(), ui::Text("STRING_SELECT_PATH"));
    EXPECT_EQ(seen.lookIn, QString(c.lookIn));
    EXPECT_EQ(seen.folderName, QString(c.folderName));
    EXPECT_EQ(seen.fileType, QString(c.fileType));
    EXPECT_EQ(seen.accept, QString(c.accept));
    EXPECT_EQ(seen.reject, QString(c.reject));
    EXPECT_EQ(seen.nameColumn, QString(c.nameColumn));
    EXPECT_EQ(seen.folderKind, QString(c.folderKind));
    EXPECT_EQ(seen.fileTypeItem, QString(c.fileTypeItem));
    EXPECT_EQ(seen.direction, c.direction);
    EXPECT_EQ(seen.parent, form);
    EXPECT_EQ(seen.modality, Qt::WindowModal);
    // Cancelled: the game folder stays.
    EXPECT_EQ(Core().User().userSettings.gamePath, games + "/Vantora Game");
    EXPECT_EQ(ui_test::TextOf(*form, "text_set_path"), games + "/Vantora Game");
    form->Close(0);
    scope.Settle();
  }
}

// A folder chosen in the real dialog becomes the game folder's parent, as a folder chosen
// anywhere does.
TEST(FolderChooserTest, ChosenFolderBecomesTheGameFoldersParent) {
  LauncherScope scope("en");
  ui::MainForm& main = scope.OpenMain();
  const std::string chosen = scope.folder() / "library";
  ASSERT_TRUE(util::CreateFolderTree(chosen));
  ui::SetupPathForm* form = ui::OpenDialog(new ui::SetupPathForm, &main, [](int) {});
  ASSERT_TRUE(form);
  ASSERT_TRUE(kit_test::ClickControl(*form, "btn_change"));
  ASSERT_TRUE(kit_test::AnswerFolderDialog(QString::fromStdString(chosen)).opened);
  scope.Settle();
  EXPECT_EQ(Core().User().userSettings.gamePath, chosen + "/Vantora Game");
  EXPECT_EQ(ui_test::TextOf(*form, "text_set_path"), chosen + "/Vantora Game");
  form->Close(0);
  scope.Settle();
}

}  // namespace
