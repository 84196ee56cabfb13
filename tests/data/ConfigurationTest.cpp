/*
 * Checks how JSON configuration turns into settings: the service settings parsed from a text, and
 * the common config of titles, page addresses and links loaded through a resource reader for a
 * channel and a language. Most loads take their files from memory through FakeReader; the last
 * test reads the files shipped in the source tree. Several tests load into the same object again,
 * because what a second or failed load leaves behind is part of what they check.
 */
#include <gtest/gtest.h>

#include "data/CommonConfig.h"
#include "data/ServiceSettings.h"
#include "support/TempFolder.h"
#include "util/FileOps.h"

#ifndef SOURCE_DIR
// With this fallback the shipped files are found only when the tests run from the source folder.
#define SOURCE_DIR "."
#endif

namespace {

using testing_support::TempFolder;
using testing_support::WriteText;

TEST(ServiceSettingsTest, KeysAreOptionalAndKindsConvert) {
  data::ServiceSettings settings;
  // One object goes through both parses below, so their order matters. A single text is taken as a
  // list of one, and a value of the wrong kind does not fail the parse.
  ASSERT_TRUE(data::ParseServiceSettings(
      R"({"GateKey": "k", "GateURLs": "https://gate.example/", "QaGate": true,
          "RefreshInterval": 99, "UpdateInterval": null, "TrackURL": {"x": 1}})",
      settings));
  EXPECT_EQ(settings.GateKey, "k");
  EXPECT_EQ(settings.GateURLs, (std::vector<std::string>{"https://gate.example/"}));
  EXPECT_TRUE(settings.QaGate);
  EXPECT_EQ(settings.RefreshInterval, 99);
  EXPECT_EQ(settings.UpdateInterval, 0);
  EXPECT_EQ(settings.TrackURL, "") << "an object cannot be a text";

  ASSERT_TRUE(
      data::ParseServiceSettings(R"({"GateURLs": ["a", "b"], "RefreshInterval": 1e20})", settings));
  EXPECT_EQ(settings.GateURLs, (std::vector<std::string>{"a", "b"}));
  // The 99 comes from the first parse; 1e20 is beyond even a 64-bit integer.
  EXPECT_EQ(settings.RefreshInterval, 99) << "out of range keeps the value";

  data::ServiceSettings untouched;
  // The key stands before the missing brace, so nothing may be assigned until the whole text has
  // parsed.
  EXPECT_FALSE(data::ParseServiceSettings(R"({"GateKey": "k")", untouched));
  EXPECT_FALSE(data::ParseServiceSettings(R"(["GateKey"])", untouched));
  EXPECT_EQ(untouched.GateKey, "") << "a file with an error is ignored whole";
}

// "Proxy" absent lets the proxy variables decide; present, even empty, it decides itself.
TEST(ServiceSettingsTest, ProxyPresentDiffersFromAbsent) {
  // Only a text counts as present: null and the bare number 3128 read like a missing key.
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {R"({})", std::nullopt},
      {R"({"Proxy": null})", std::nullopt},
      {R"({"Proxy": 3128})", std::nullopt},
      {R"({"Proxy": ""})", ""},
      {R"({"Proxy": "http://proxy.lan:3128"})", "http://proxy.lan:3128"},
  };
  for (const auto& [text, proxy] : cases) {
    data::ServiceSettings settings;
    ASSERT_TRUE(data::ParseServiceSettings(text, settings)) << text;
    EXPECT_EQ(settings.Proxy, proxy) << text;
  }
}

// Serves files from a map that a test can change between two loads. A name not in the map reads as
// a missing file and leaves bytes alone.
class FakeReader : public kit::ResourceReader {
 public:
  bool ReadFile(const std::string& relative, std::string& bytes) override {
    const auto it = files.find(relative);
    if (it == files.end()) return false;
    bytes = it->second;
    return true;
  }
  std::map<std::string, std::string> files;
};

// Holds the awkward cases on purpose: a title and a tooltip that are numbers, a link without a hot
// image, sections in one language only, and FAQ images kept outside the languages.
const char* kConfig = R"({
  "Titles": {"en": {"title_main": "Main", "title_sub": "Sub\nline"},
             "de": {"title_main": "Haupt", "title_sub": 5}},
  "Privacy": {"en": "https://example.com/privacy"},
  "Forum": {"de": [
      {"name": "first", "url": "u1", "NormalImage": "n1", "HotImage": "h1", "Tooltips": ""},
      {"name": "nohot", "url": "u2", "NormalImage": "n2"},
      {"name": "third", "url": "u3", "NormalImage": "n3", "HotImage": "h3", "Tooltips": 7}]},
  "FAQ": {"NormalImage": "fn", "HotImage": "fh", "en": {"url": "faq-en", "Tooltips": "help"}}
})";

TEST(CommonConfigTest, LocalisedSectionsLinksAndFaqLast) {
  FakeReader reader;
  reader.files["common_config.json"] = kConfig;
  data::CommonConfig config;
  ASSERT_TRUE(data::LoadCommonConfig(reader, "CHANNEL_TW", "de", config));
  // The fallback to "en" works per section, not per title: "de" exists, so its unusable title_sub
  // is dropped and not filled from "en".
  EXPECT_EQ(config.titles, (std::map<std::string, std::string>{{"title_main", "Haupt"}}));
  EXPECT_EQ(config.pageUrls.at("Privacy"), "https://example.com/privacy") << "from en";
  EXPECT_EQ(config.pageUrls.count("Service"), 0u);
  EXPECT_EQ(config.pageUrls.count("Forum_nohot"), 0u);
  EXPECT_EQ(config.pageUrls.at("Forum_third"), "u3");
  EXPECT_EQ(config.pageUrls.at("FAQ"), "faq-en");
  // A link's key is its section and name, as in Forum_first. The entry without a hot image is left
  // out here and in pageUrls, while a tooltip of the wrong kind only becomes empty.
  EXPECT_EQ(config.links, (std::vector<data::LinkEntry>{{"n1", "h1", "", "Forum_first"},
                                                        {"n3", "h3", "", "Forum_third"},
                                                        {"fn", "fh", "help", "FAQ"}}));
}

TEST(CommonConfigTest, ChannelFileFirstAndABrokenOneGivesNothing) {
  FakeReader reader;
  reader.files["common_config.json"] = kConfig;
  reader.files["common_config_CHANNEL_CN.json"] = R"({"Titles": {"title_main": "CN"}})";
  data::CommonConfig config;
  ASSERT_TRUE(data::LoadCommonConfig(reader, "CHANNEL_CN", "zh_CN", config));
  EXPECT_EQ(config.titles.at("title_main"), "CN") << "the section itself serves as last resort";
  // The general file has an FAQ that "en" would supply, so an empty list shows that the two files
  // are not merged.
  EXPECT_TRUE(config.links.empty());

  reader.files["common_config_CHANNEL_CN.json"] = "{ broken";
  // The intact general file is still there but is not used in place of a broken channel file.
  EXPECT_FALSE(data::LoadCommonConfig(reader, "CHANNEL_CN", "zh_CN", config));
  EXPECT_EQ(config.titles.at("title_main"), "CN") << "a failed load keeps what was there";
  reader.files.clear();
  EXPECT_FALSE(data::LoadCommonConfig(reader, "CHANNEL_CN", "en", config));
}

TEST(CommonConfigTest, ShippedFilesLoad) {
  kit::FolderResourceReader reader(std::string(SOURCE_DIR) + "/resources/themes/default");
  data::CommonConfig config;
  ASSERT_TRUE(data::LoadCommonConfig(reader, "CHANNEL_TW", "ko", config));
  // These counts follow the shipped JSON, so adding or removing a title or link there means
  // changing them here.
  EXPECT_EQ(config.titles.size(), 2u);
  EXPECT_EQ(config.links.size(), 12u);
  EXPECT_EQ(config.links.back().key, "FAQ");
  EXPECT_EQ(config.pageUrls.at("Forum_facebook").rfind("https://example.com/", 0), 0u);
  ASSERT_TRUE(data::LoadCommonConfig(reader, "CHANNEL_CN", "zh_CN", config));
  EXPECT_EQ(config.links.size(), 5u);
  // The previous load put an FAQ into the same object, so this also shows that a successful load
  // replaces the old content.
  EXPECT_EQ(config.pageUrls.count("FAQ"), 0u);
  std::string bytes;
  EXPECT_FALSE(reader.ReadFile("../../CMakeLists.txt", bytes)) << "stays inside its root";
}

}  // namespace
