// The skin image generator against the skins: every image a skin names is drawn at 1x and 2x,
// the output does not change between runs, and the skins parse and name only known texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <pugixml.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "kit/ListBox.h"
#include "kit/Skin.h"
#include "kit/XmlBuilder.h"
#include "resource/ResourceReader.h"
#include "support/ChildProcess.h"
#include "support/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::ChildProcess;
using testing_support::TempFolder;

const fs::path kTheme = fs::path(SOURCE_DIR) / "resources/themes/default";
const std::string kLanguages = std::string(SOURCE_DIR) + "/resources/lang";

// Attributes whose value names an image file (plain, or in the "file='...'" form).
const std::set<std::string> kImageAttributes = {
    "bkimage",      "normalimage",   "hotimage",         "pushedimage",         "disabledimage",
    "focusedimage", "selectedimage", "selectedhotimage", "selectedpushedimage", "progressimage"};

// Languages the package carries a variant of language-adapted images for.
const std::array<const char*, 4> kImageLanguages = {"en", "ja", "zh_CN", "zh_TW"};

// Sorted because directory iteration has no fixed order; failures are then listed the same way on
// every machine.
std::vector<fs::path> SkinFiles() {
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(kTheme))
    if (entry.is_regular_file() && entry.path().extension() == ".xml")
      files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

// Works on the path text alone, so the image need not exist in the theme folder. The result has
// forward slashes, as in "main/bg.png", and is the form in which images are compared and looked up
// in the output.
std::string Relative(const fs::path& p) { return p.lexically_relative(kTheme).generic_string(); }

// The file of an image attribute: a plain name, or the form "file='name' ...".
std::string FileOf(const std::string& value) {
  // The marker is six characters long, hence the + 6. For "file='btn.png' corner='4'" start is 0
  // and end is 13, so the seven characters from 6 on are returned: "btn.png".
  const auto start = value.find("file='");
  if (start == std::string::npos) return value;
  const auto end = value.find('\'', start + 6);
  // Without a closing quote the whole value is returned, which then fails as an image that was not
  // drawn.
  return end == std::string::npos ? value : value.substr(start + 6, end - start - 6);
}

// "bg.png" with "ja" becomes "bg_ja.png". The name must contain a dot, or the second substr
// throws.
std::string WithLanguage(const std::string& file, const std::string& language) {
  const auto dot = file.find('.');
  return file.substr(0, dot) + "_" + language + file.substr(dot);
}

std::string TwoX(const std::string& file) {
  const auto dot = file.rfind('.');
  return file.substr(0, dot) + "@2x" + file.substr(dot);
}

// Every image the skins name, as paths below the theme folder.
std::set<std::string> ReferencedImages() {
  std::set<std::string> images;
  // Window skins get the kit's default shadow unless they turn it off.
  images.insert("public/bk_shadow.png");
  for (const fs::path& file : SkinFiles()) {
    pugi::xml_document doc;
    if (!doc.load_file(file.c_str())) continue;  // reported by SkinsParse
    // Paths are relative to the folder of the skin that uses them; global.xml's classes are
    // used by the windows' skins, one folder below it.
    const fs::path base = file.filename() == "global.xml" ? kTheme / "main" : file.parent_path();
    // Looks at every element at any depth, whatever its class, so a new control type is covered as
    // long as it uses one of the attribute names in kImageAttributes.
    for (pugi::xpath_node node : doc.select_nodes("//*")) {
      const pugi::xml_node element = node.node();
      const bool adapts = element.attribute("bkimageadaptlanguage").as_bool();
      for (const pugi::xml_attribute attribute : element.attributes()) {
        if (!kImageAttributes.contains(attribute.name())) continue;
        const std::string image = FileOf(attribute.value());
        // Normalising folds "..": "../public/a.png" used from main becomes "public/a.png". An
        // image shared by several skins therefore ends up in the set once.
        images.insert(Relative((base / image).lexically_normal()));
        // Variants are expected for the background only, and in addition to the plain file, which
        // stays required. One such image adds five names to the set.
        if (adapts && std::string(attribute.name()) == "bkimage")
          for (const char* language : kImageLanguages)
            images.insert(Relative((base / WithLanguage(image, language)).lexically_normal()));
      }
    }
  }
  return images;
}

// The community link images of the common configurations, relative to a window's folder.
std::set<std::string> LinkImages() {
  std::set<std::string> images;
  for (const char* name : {"common_config.json", "common_config_CHANNEL_CN.json"}) {
    // A configuration that cannot be opened just adds no images; the test that uses this set
    // checks for a known link button, so an empty scan does not pass.
    std::ifstream in(kTheme / name);
    std::stringstream text;
    text << in.rdbuf();
    const std::string s = text.str();
    // Every quoted text ending in ".png".
    for (std::size_t end = s.find(".png\""); end != std::string::npos;
         end = s.find(".png\"", end + 1)) {
      // Searches backwards from the dot for the opening quote. In "a.png" with its quotes, start
      // is 0 and end is 2, so the length below is 2 + 4 - 0 - 1 = 5.
      const std::size_t start = s.rfind('"', end);
      if (start == std::string::npos) continue;
      const std::string image = s.substr(start + 1, end + 4 - start - 1);
      // The names are written as seen from a window's folder, so they are resolved against main:
      // "../menu/a.png" becomes "menu/a.png".
      images.insert(Relative((kTheme / "main" / image).lexically_normal()));
    }
  }
  return images;
}

// A size of 0 by 0 stands for a file that is missing, too short or no PNG.
struct PngSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const PngSize&) const = default;
};

// Width and height from the PNG header; zero when the file is not a PNG.
PngSize ReadPngSize(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  // Enough for the signature (8 bytes), the length and type of the first chunk (4 + 4), and the
  // width and height that begin its data, at offsets 16 and 20.
  std::array<unsigned char, 24> head{};
  if (!in.read(reinterpret_cast<char*>(head.data()), head.size())) return {};
  static const std::array<unsigned char, 8> kSignature = {0x89, 'P',  'N',  'G',
                                                          0x0D, 0x0A, 0x1A, 0x0A};
  if (!std::equal(kSignature.begin(), kSignature.end(), head.begin())) return {};
  // PNG numbers have the high byte first: 00 00 05 3C is 5 * 256 + 60 = 1340. The casts come
  // before the shifts because a byte would otherwise become a signed int, too small for 128 or
  // more shifted by 24.
  auto be32 = [&](int at) {
    return static_cast<std::uint32_t>(head[at]) << 24 |
           static_cast<std::uint32_t>(head[at + 1]) << 16 |
           static_cast<std::uint32_t>(head[at + 2]) << 8 | head[at + 3];
  };
  return {be32(16), be32(20)};
}

// Binary mode keeps the bytes as they are, which the comparison of two runs relies on.
std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Files below `root` by their relative path.
std::map<std::string, fs::path> Listing(const fs::path& root) {
  // Keyed by the path below root, so that files of two output folders can be matched by name
  // although their full paths differ.
  std::map<std::string, fs::path> files;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file()) files[e.path().lexically_relative(root).generic_string()] = e.path();
  return files;
}

// The tests read 0 as success; the refusal test accepts any other number.
int RunGenerator(const std::vector<std::string>& arguments, const std::string& log) {
  ChildProcess generator(SKIN_ART_EXE, arguments, "", log);
  return generator.Wait(120s);
}

// Only the output folder varies between calls, so two runs that differ cannot owe it to another
// argument.
std::vector<std::string> Arguments(const std::string& out) {
  return {"--out",         out,
          "--lang",        kLanguages,
          "--cjk-bold",    SKIN_ART_FONT_BOLD,
          "--cjk-regular", SKIN_ART_FONT_REGULAR};
}

// The generator runs twice, into two folders, once for the whole suite.
class SkinArtTest : public ::testing::Test {
 protected:
  // gtest makes a new fixture object for each test, so the folder and the exit codes are static
  // and filled once here. Failures are only recorded; SetUp turns them into test failures.
  static void SetUpTestSuite() {
    runs_ = std::make_unique<TempFolder>();
    // Each log lies beside its output folder, not in it. Inside, it would be listed as one of the
    // generator's files and compared between the runs.
    for (const char* run : {"first", "second"})
      exitCodes_.push_back(
          RunGenerator(Arguments(*runs_ / run), *runs_ / (std::string(run) + ".log")));
  }
  // Deletes both outputs when the suite ends rather than during the destruction of statics at
  // program exit.
  static void TearDownTestSuite() { runs_.reset(); }

  void SetUp() override {
    // Comparing the whole vector checks that both runs took place and both succeeded. A fatal
    // failure in SetUp makes gtest leave out the test's body, so no test reads a half-written
    // folder.
    ASSERT_EQ(exitCodes_, (std::vector<int>{0, 0}))
        << "see " << (*runs_ / "first.log") << "; skipped";
  }

  static fs::path Output(const char* run) { return fs::path(*runs_ / run); }

  static std::unique_ptr<TempFolder> runs_;
  static std::vector<int> exitCodes_;
};

std::unique_ptr<TempFolder> SkinArtTest::runs_;
std::vector<int> SkinArtTest::exitCodes_;

TEST_F(SkinArtTest, EveryImageTheSkinsNameIsDrawnAtOneAndTwoX) {
  std::set<std::string> images = ReferencedImages();
  // Adds the link images to the same set; names already in it stay there once.
  images.merge(LinkImages());
  // These two names guard against an empty loop: had either scan found nothing, the checks below
  // would pass without looking at a file.
  ASSERT_TRUE(images.contains("main/bg.png")) << "the scan found the main window's images";
  ASSERT_TRUE(images.contains("menu/img_icon_faq_normal.png")) << "and the link buttons'";
  const fs::path out = Output("first");
  for (const std::string& image : images) {
    const PngSize one = ReadPngSize(out / image);
    const PngSize two = ReadPngSize(out / TwoX(image));
    // This check is needed beside the next one: if both files are missing, both sizes are 0 by 0,
    // and 0 doubled still equals 0.
    EXPECT_GT(one.width, 0u) << image << " is missing or no PNG";
    EXPECT_EQ(two, (PngSize{one.width * 2, one.height * 2})) << TwoX(image);
  }
  // Fixed sizes for two images, since the loop only compares 1x with 2x and would accept a pair
  // drawn at a wrong scale. The 2x file of this one must thus be 2680 by 1500.
  EXPECT_EQ(ReadPngSize(out / "main/bg.png"), (PngSize{1340, 750})) << "the window's size";
  EXPECT_EQ(ReadPngSize(out / "main/img_btn_yellow_262x94_normal.png"), (PngSize{262, 94}));
}

TEST_F(SkinArtTest, ApplicationIconsHaveOneFileForEachSize) {
  // The size is part of the file name and the icons are square: app_icon_48.png has to be 48 by
  // 48. These have no skin attribute to be found by, so they are listed here.
  for (std::uint32_t size : {16u, 24u, 32u, 48u, 64u, 128u, 256u})
    EXPECT_EQ(ReadPngSize(Output("first") / ("public/app_icon_" + std::to_string(size) + ".png")),
              (PngSize{size, size}));
}

TEST_F(SkinArtTest, TwoRunsWriteTheSameBytes) {
  const auto first = Listing(Output("first"));
  const auto second = Listing(Output("second"));
  // Equal counts, together with every name of the first run being found in the second, mean that
  // both runs wrote the same set of files.
  ASSERT_EQ(first.size(), second.size());
  for (const auto& [name, path] : first) {
    // Fatal, because at() on the next line would throw for a missing name.
    ASSERT_TRUE(second.contains(name)) << name;
    // A plain true or false, not EXPECT_EQ, which would print the binary contents of both files on
    // failure.
    EXPECT_TRUE(ReadBytes(path) == ReadBytes(second.at(name))) << name << " differs between runs";
  }
}

// Stands outside the SkinArtTest fixture, so it neither waits for the two full runs nor depends on
// their success.
TEST(SkinArtRefusalTest, BadInvocationsFailWithoutWriting) {
  TempFolder folder;
  // Only named here, never created by the test, so if it exists afterwards the generator made it.
  const std::string out = folder / "out";
  // Each case departs from a valid call in one respect, so that a refusal can be put down to that
  // one.
  const std::vector<std::vector<std::string>> cases = {
      {"--out", out, "--lang", kLanguages},  // no fonts
      {"--out", out, "--lang", kLanguages, "--cjk-bold", folder / "none.ttc", "--cjk-regular",
       folder / "none.ttc"},
      {"--out", out, "--lang", folder.path(), "--cjk-bold", SKIN_ART_FONT_BOLD, "--cjk-regular",
       SKIN_ART_FONT_REGULAR},  // no language tables: the logo's names are missing
      {"--out", out, "--colour", "blue", "--lang", kLanguages, "--cjk-bold", SKIN_ART_FONT_BOLD,
       "--cjk-regular", SKIN_ART_FONT_REGULAR},  // unknown option
  };
  // All cases share one output folder: once a run has created it, the check fails for the later
  // cases too, so the first failure is the one to look at.
  for (const auto& arguments : cases) {
    EXPECT_NE(RunGenerator(arguments, folder / "log.txt"), 0) << arguments.size() << " arguments";
    EXPECT_FALSE(fs::exists(out)) << "nothing is written by a refused run";
  }
}

// The skins themselves: well-formed, naming the controls the windows look up and only texts the
// language tables have.
TEST(SkinFilesTest, EverySkinParses) {
  const auto files = SkinFiles();
  // A lower bound, so that a wrong source folder or a scan that misses subfolders fails instead of
  // checking nothing. Removing skins may require lowering it.
  ASSERT_GE(files.size(), 25u);
  for (const fs::path& file : files) {
    pugi::xml_document doc;
    const pugi::xml_parse_result result = doc.load_file(file.c_str());
    // Not fatal, so one run reports every broken skin; the offset is the place in the file where
    // parsing stopped.
    EXPECT_TRUE(result) << Relative(file) << ": " << result.description() << " at "
                        << result.offset;
  }
}

TEST(SkinFilesTest, EveryTextKeyIsInTheEnglishTable) {
  const fs::path table = fs::path(SOURCE_DIR) / "resources/lang/en.ini";
  if (!fs::exists(table)) GTEST_SKIP() << "no English table yet";
  std::set<std::string> keys;
  std::ifstream in(table);
  for (std::string line; std::getline(in, line);) {
    const auto eq = line.find('=');
    // Lines without "=", such as section headings or blank ones, hold no key, and those starting
    // with ";" are comments.
    if (eq == std::string::npos || line.starts_with(";")) continue;
    std::string key = line.substr(0, eq);
    // Trims the end first, then the start. For a key of blanks only, find_last_not_of gives npos,
    // and npos + 1 is 0, so the whole text is erased.
    key.erase(key.find_last_not_of(" \t") + 1);
    // The three extra bytes are the UTF-8 byte order mark, which may precede the first line and
    // would otherwise become part of its key.
    key.erase(0, key.find_first_not_of(" \t\xEF\xBB\xBF"));
    keys.insert(key);
  }
  for (const fs::path& file : SkinFiles()) {
    pugi::xml_document doc;
    // The result is not checked here: a broken skin is reported by EverySkinParses.
    doc.load_file(file.c_str());
    for (const char* attribute : {"textid", "tooltipid"})
      for (pugi::xpath_node node :
           doc.select_nodes((std::string("//*[@") + attribute + "]").c_str())) {
        // The query selects only elements that carry the attribute, so an empty value here was
        // written in the skin and is looked up like any other.
        const std::string key = node.node().attribute(attribute).value();
        EXPECT_TRUE(keys.contains(key)) << Relative(file) << ": " << attribute << " " << key;
      }
  }
}

// The kit's own builder refuses what pugixml lets through: unknown classes, attributes a class
// does not take, values of the wrong shape, names of missing colours, fonts or classes.
TEST(SkinFilesTest, TheKitBuildsEveryWindowAndComponent) {
  // Declared before the loop and kept to the end of the test, because the skin object, which
  // outlives the test, is given a pointer to it.
  kit::FolderResourceReader reader(SOURCE_DIR);
  kit::Skin::Current().Start(&reader, "en");
  int built = 0;
  for (const fs::path& file : SkinFiles()) {
    const std::string path = Relative(file);
    // Holds classes for the other skins rather than a window or component of its own.
    if (path == "global.xml") continue;
    kit::XmlBuilder builder;
    const std::string name = file.filename().string();
    // The file name decides how a skin is built: these two are whole windows, while any other file
    // is the content of a box and is filled into a container. A window skin under a new name has
    // to be added here.
    if (name == "skin.xml" || name == "popup_skin.xml") {
      const kit::BuildResult result = builder.BuildWindow(path);
      EXPECT_TRUE(result.root && result.error.empty()) << path << ": " << result.error;
    } else {
      kit::ListContainerElement component;
      std::string error;
      // Both signs must agree: a true result with an error text counts as a failure too.
      EXPECT_TRUE(builder.FillBox(component, path, false, error) && error.empty())
          << path << ": " << error;
    }
    ++built;
  }
  // Puts the process-wide skin back before reader is destroyed. The checks above are not fatal, so
  // a skin that fails does not skip this step.
  kit::Skin::Current().Reset();
  EXPECT_GT(built, 0) << "the scan found the skins";
}

// The names the windows find their controls by; a control missing here silently switches a
// feature off at run time, so a rename in a skin must fail here instead.
TEST(SkinFilesTest, WindowsFindTheirControls) {
  // Keys are paths below the theme folder, values the control names expected in that file. The
  // names are compared letter by letter, so odd spellings such as "lable_need_space" must stay as
  // they are in the skin. A control renamed on purpose has to be changed here as well.
  const std::map<std::string, std::vector<std::string>> expected = {
      {"main/skin.xml",
       {"wnd_title", "text_version", "btn_settings", "minbtn", "btn_close", "text_title_main",
        "text_title_sub", "webview", "webview_debug", "tab_predlc", "tab_assets", "btn_game",
        "jump_links"}},
      {"main/tab_asset_setup.xml", {"text_set_path", "btn_set_path", "btn_set_path_text"}},
      {"main/tab_asset_download.xml",
       {"text_download_info", "text_download_time", "text_download_speed", "progress",
        "btn_download_ctrl"}},
      {"main/tab_asset_check.xml", {"text_check_asset", "progress"}},
      {"main/tab_asset_offline.xml", {"text_offline"}},
      {"main/tab_predlc_before.xml", {"text_title", "text_info", "btn_download_ctrl"}},
      {"main/tab_predlc_download.xml",
       {"text_title", "text_info", "progress", "btn_download_ctrl", "box_hint"}},
      {"main/tab_predlc_finish.xml", {"text_title", "text_info"}},
      {"main/scroll_page.xml", {"bk_image"}},
      {"main/scroll_dot.xml", {"btn_dot"}},
      {"main/tab_label.xml", {"tab_name", "tab_line"}},
      {"main/news_item.xml", {"news_content", "news_date"}},
      {"setting/skin.xml",
       {"setting_btns", "setting_pages", "btn_confirm", "btn_cancel", "btn_close"}},
      {"setting/tab_label.xml", {"tab_name"}},
      {"setting/tab_page0.xml",
       {"checkbox_start", "option_trayicon", "option_exit", "option_nolimit_speed",
        "option_limit_speed", "text_speed", "predlc_option_nolimit_speed",
        "predlc_option_limit_speed", "predlc_text_speed", "speed_tip", "predlc_speed_tip"}},
      {"setting/tab_page1.xml",
       {"text_game_path", "btn_find_game", "btn_repair_game", "local_tip", "repair_tip"}},
      {"setting/tab_page2.xml",
       {"btn_launcher_update", "label_launcher_version", "btn_game_update", "label_game_version",
        "btn_agreement", "btn_privacy"}},
      {"msgbox/skin.xml", {"title", "content", "btn_yes", "btn_no", "btn_close"}},
      {"optionsbox/skin.xml", {"content", "option_vlist", "btn_ok", "btn_close"}},
      {"predlc/skin.xml",
       {"text_size_value", "text_space_value", "size_box", "space_box", "text_size_title",
        "text_space_title", "btn_confirm", "btn_cancel", "btn_close"}},
      {"predlc/popup_skin.xml", {"text_dlc_size", "text_dlc_time", "text_dlc_speed"}},
      {"setup/skin.xml",
       {"text_set_path", "lable_need_space", "lable_free_space", "btn_change", "btn_ok",
        "btn_close"}},
  };
  for (const auto& [file, names] : expected) {
    pugi::xml_document doc;
    // Fatal: a listed skin that is gone or broken ends the test here, instead of reporting each of
    // its controls as missing.
    ASSERT_TRUE(doc.load_file((kTheme / file).c_str())) << file;
    // The query finds the name at any depth and on any class, so moving a control within its file
    // or changing its type does not fail; moving it to another file does. The name is put between
    // single quotes and so must not contain one.
    for (const std::string& name : names)
      EXPECT_TRUE(doc.select_node(("//*[@name='" + name + "']").c_str())) << file << ": " << name;
  }
}

}  // namespace
