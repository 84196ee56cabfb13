/*
 * Runs tables of inputs through the path and text helpers, covering folder paths, splitting,
 * durations, the check of relative paths and UTF-8 validity. The date and time test has no fixed
 * result to compare with, so it checks the shape of the text through MatchesForm.
 */
#include <gtest/gtest.h>

#include <cctype>

#include "util/PathText.h"

namespace {

TEST(PathTextTest, NormalizeFolderPath) {
  // Backslashes become "/", separators at the end are dropped, and one is added back when trailing
  // is set. An empty path with trailing set therefore becomes "/", the root of the file system.
  struct Case {
    const char* in;
    bool trailing;
    const char* out;
  } cases[] = {
      {"a/b//", false, "a/b"},  {"a\\b\\\\", false, "a/b"}, {"a/b/", true, "a/b/"},
      {"a\\b\\", true, "a/b/"}, {"a/b", true, "a/b/"},      {"", true, "/"},
      {"a", false, "a"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(util::NormalizeFolderPath(c.in, c.trailing), c.out) << c.in << " " << c.trailing;
  }
}

TEST(PathTextTest, SplitAtLastSeparator) {
  // A path ending in a separator splits well but has an empty name, so ok alone does not promise a
  // file name. On failure both parts are empty.
  struct Case {
    const char* in;
    bool ok;
    const char* folder;
    const char* name;
  } cases[] = {
      {"a/b/c.txt", true, "a/b", "c.txt"},
      {"a\\b\\c.txt", true, "a/b", "c.txt"},
      {"./update/", true, "./update", ""},
      {"name", false, "", ""},
      {"/root", false, "", ""},  // the only separator is the first character
  };
  for (const auto& c : cases) {
    const auto split = util::SplitAtLastSeparator(c.in);
    EXPECT_EQ(split.ok, c.ok) << c.in;
    EXPECT_EQ(split.folder, c.folder) << c.in;
    EXPECT_EQ(split.name, c.name) << c.in;
  }
}

TEST(PathTextTest, SplitText) {
  using Parts = std::vector<std::string>;
  // The delimiter ends a part rather than standing between two: "1_2_" gives two parts and "_"
  // gives one empty part. A NUL delimiter yields no parts at all, not the whole text.
  struct Case {
    const char* text;
    char delimiter;
    Parts parts;
  } cases[] = {
      {"1_2_3", '_', {"1", "2", "3"}},
      {"1_2_", '_', {"1", "2"}},
      {"1__2", '_', {"1", "", "2"}},
      {"", '_', {}},
      {"abc", '\0', {}},
      {"_", '_', {""}},
      {"abc", '_', {"abc"}},
  };
  for (const auto& c : cases) EXPECT_EQ(util::SplitText(c.text, c.delimiter), c.parts) << c.text;
}

TEST(PathTextTest, FormatDuration) {
  // 3725 is 1 * 3600 + 2 * 60 + 5. Hours are padded to two digits but never wrap into days, so
  // 360061 seconds show 100 hours, and negative input counts as zero.
  struct Case {
    std::int64_t seconds;
    const char* text;
  } cases[] = {{3725, "01:02:05"},
               {59, "00:00:59"},
               {0, "00:00:00"},
               {3600 * 100 + 61, "100:01:01"},
               {-5, "00:00:00"}};
  for (const auto& c : cases) EXPECT_EQ(util::FormatDuration(c.seconds), c.text) << c.seconds;
}

// Digits where the pattern has '9', the pattern's own character elsewhere.
bool MatchesForm(const std::string& text, const std::string& form) {
  // Equal lengths keep text[i] in range in the loop below.
  if (text.size() != form.size()) return false;
  for (std::size_t i = 0; i < form.size(); ++i) {
    // isdigit is undefined for negative values, which a plain char above 0x7F can have.
    const bool digit = std::isdigit(static_cast<unsigned char>(text[i])) != 0;
    if (form[i] == '9' ? !digit : text[i] != form[i]) return false;
  }
  return true;
}

TEST(PathTextTest, DateTimeTextHasItsForms) {
  // Only digits and separators are checked, not ranges: a month of 13 would pass.
  const auto now = util::GetDateTimeText();
  EXPECT_TRUE(MatchesForm(now.date, "9999-99-99")) << now.date;
  EXPECT_TRUE(MatchesForm(now.time, "99:99:99")) << now.time;
}

TEST(PathTextTest, SafeRelativePaths) {
  // Both slashes separate components. An empty, "." or ".." component is refused wherever it
  // stands, even in "a\..\x", which would stay inside the folder; names that merely begin with
  // dots pass.
  struct Case {
    const char* path;
    bool safe;
  } cases[] = {
      {"cef/libcef.so", true},
      {"a\\b.dll", true},
      {"..foo/bar", true},
      {"", false},
      {"/etc/passwd", false},
      {"\\server\\x", false},
      {"C:\\x", false},
      {"../x", false},
      {"a/../../x", false},
      {"a\\..\\x", false},
      {"a/..", false},
      {"a//b", false},
      {"a/", false},
      // "." names the folder itself: a file there would replace the whole folder.
      {".", false},
      {"a/./b", false},
      {".\\x", false},
      {".hidden", true},
      {"a/.../b", true},
      {"a/.b/..c", true},
  };
  for (const auto& c : cases) EXPECT_EQ(util::IsSafeRelativePath(c.path), c.safe) << c.path;
}

TEST(PathTextTest, Utf8Validity) {
  // The bytes C0 AF would decode to 0x2F, a "/" in disguise, though one byte is enough for it. ED
  // A0 80 would be U+D800, and F4 90 80 80 is U+110000, the first value past the limit.
  struct Case {
    std::string text;
    bool valid;
  } cases[] = {
      {"", true},
      {"/home/player/Vantora Game", true},
      {"/home/\xC3\xA9l\xC3\xA8ve/\xE6\xB8\xB8\xE6\x88\x8F/\xF0\x9F\x8E\xAE", true},
      {"/home/\xFF\xFE", false},    // not UTF-8 at all
      {"a\x80", false},             // a continuation byte without its lead
      {"\xC3", false},              // cut short
      {"\xC0\xAF", false},          // overlong "/"
      {"\xE0\x80\xAF", false},      // overlong "/"
      {"\xED\xA0\x80", false},      // a surrogate
      {"\xF4\x90\x80\x80", false},  // above U+10FFFF
      {"\xE6\xB8\x41", false},      // a lead followed by ASCII
  };
  for (const auto& c : cases) EXPECT_EQ(util::IsValidUtf8(c.text), c.valid) << c.text;
}

}  // namespace
