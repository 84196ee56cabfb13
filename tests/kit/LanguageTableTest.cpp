/*
 * Checks how a LanguageTable turns "KEY = text" lines into lookups, from package bytes and from a
 * file on disk. The parameterised cases cover one line rule each, and the separate tests cover
 * where lines are cut and what a failed load leaves behind. A key that was ignored and a key that
 * never existed both give an empty text, so the cases for ignored lines expect "".
 */
#include <gtest/gtest.h>

#include "kit/LanguageTable.h"
#include "support/TempFolder.h"

namespace {

// `file` becomes a std::string through its C string form and so ends at the first zero byte; input
// holding one needs a test of its own.
struct LineCase {
  const char* name;
  const char* file;
  const char* key;
  const char* expected;
};

class LanguageLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(LanguageLineTest, PackageTextGivesExpectedLookup) {
  const LineCase& c = GetParam();
  kit::LanguageTable table;
  table.LoadFromPackageBytes(c.file);
  EXPECT_EQ(table.Text(c.key), c.expected);
}

// Compare the two cases with more than one '=': "a=b" as text makes the whole line void, while
// "==" counts as a single separator and gives "Alpha". The names become part of the test names, so
// they must be unique and hold no blanks.
INSTANTIATE_TEST_SUITE_P(
    Lines, LanguageLineTest,
    ::testing::Values(
        LineCase{"Plain", "STRING_A = Alpha\n", "STRING_A", "Alpha"},
        LineCase{"NoBlanksNeeded", "STRING_A=Alpha", "STRING_A", "Alpha"},
        LineCase{"TextWithEqualsIgnored", "STRING_A = a=b\n", "STRING_A", ""},
        LineCase{"EmptyTextIgnored", "STRING_RETRY = \r\n", "STRING_RETRY", ""},
        LineCase{"DoubledEqualsIsOneCut", "STRING_A == Alpha\n", "STRING_A", "Alpha"},
        LineCase{"SemicolonKeyIgnored", ";STRING_A = Alpha\n", ";STRING_A", ""},
        LineCase{"SemicolonInsideKeyIgnored", "STR;A = Alpha\n", "STR;A", ""},
        LineCase{"BlanksTabsAndCrTrimmed", " \tSTRING_A\t = \t Alpha beta \t\r\n", "STRING_A",
                 "Alpha beta"},
        LineCase{"EscapedLineBreaks", "STRING_A = one\\ntwo\\rthree\n", "STRING_A",
                 "one\ntwo\rthree"},
        LineCase{"OtherBackslashKept", "STRING_A = a\\tb\n", "STRING_A", "a\\tb"},
        LineCase{"LaterKeyWins", "STRING_A = first\nSTRING_A = second\n", "STRING_A", "second"},
        LineCase{"BomStaysOnFirstLine", "\xEF\xBB\xBFSTRING_A = Alpha\n", "STRING_A", ""},
        LineCase{"BomKeyIsAnotherKey", "\xEF\xBB\xBFSTRING_A = Alpha\n", "\xEF\xBB\xBFSTRING_A",
                 "Alpha"},
        LineCase{"MissingKeyEmpty", "STRING_A = Alpha\n", "STRING_B", ""},
        LineCase{"Utf8Text", "STRING_A = \xE9\x96\x8B\xE5\xA7\x8B\n", "STRING_A",
                 "\xE9\x96\x8B\xE5\xA7\x8B"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(LanguageTableTest, PackageSplitsAtNulAndLf) {
  kit::LanguageTable table;
  // The length is given because the literal holds a zero byte: 5 + 1 + 5 + 1 + 5 = 17.
  table.LoadFromPackageBytes(std::string("A = 1\0B = 2\nC = 3", 17));
  EXPECT_EQ(table.Text("A"), "1");
  EXPECT_EQ(table.Text("B"), "2");
  EXPECT_EQ(table.Text("C"), "3");
}

TEST(LanguageTableTest, DiskReadsLinesOf4095BytesAndStopsAtNul) {
  testing_support::TempFolder folder;
  // A 5000-byte line is read as two pieces: the first 4095 bytes ("A = x...") and the rest.
  const std::string longText(4095 - 4, 'x');
  // "A = " and the 4091 x's fill the first piece exactly, so "tail = cut" starts the second one
  // and is parsed as an entry of its own.
  std::string file = "A = " + longText + "tail = cut\n";
  // Seventeen bytes again: "B = before" is 10, then the zero, "after" and the line feed. What
  // follows the zero is dropped, yet the next line is still read.
  file += std::string("B = before\0after\n", 17);
  file += "C = 3\n";
  testing_support::WriteText(folder / "en.ini", file);
  kit::LanguageTable table;
  ASSERT_TRUE(table.LoadFromFile(folder / "en.ini"));
  EXPECT_EQ(table.Text("A"), longText);
  EXPECT_EQ(table.Text("tail"), "cut");
  EXPECT_EQ(table.Text("B"), "before");
  EXPECT_EQ(table.Text("C"), "3");
}

TEST(LanguageTableTest, MissingFileLeavesTableEmpty) {
  kit::LanguageTable table;
  // Filled first, so that the failed load has to clear the old entry and not merely add nothing.
  table.LoadFromPackageBytes("A = 1");
  EXPECT_FALSE(table.LoadFromFile("/nonexistent/lang/en.ini"));
  EXPECT_TRUE(table.empty());
}

}  // namespace
