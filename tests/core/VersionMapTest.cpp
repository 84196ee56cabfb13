/*
 * Checks the reading of version maps, their diff, the comparison and display of version texts, and
 * the apply list written to disk. Map texts come in two shapes: a flat object with a "version"
 * entry among the files, or a "list" object with the version beside it. The tests share only the
 * two digests and the Parse helper, so they can run in any order. Most are tables walked by a loop
 * that prints the failing case's text or label, so a new rule usually means a new row.
 */
#include <gtest/gtest.h>

#include "core/VersionMap.h"
#include "support/TempFolder.h"
#include "util/FileOps.h"

namespace {

using core::FileEntry;
using core::VersionMap;
using testing_support::ReadText;
using testing_support::WriteText;

// Two different digests of 32 lowercase hex digits: the parser refuses 31 or 33 digits, and the
// diff test uses the second one as changed content.
const std::string kA = "0123456789abcdef0123456789abcdef";
const std::string kB = "fedcba9876543210fedcba9876543210";

// For texts that must read. A failure is recorded but does not stop the test, so the caller goes
// on with whatever the map then holds.
VersionMap Parse(const std::string& text) {
  VersionMap map;
  std::string error;
  EXPECT_TRUE(core::ParseVersionMap(text, map, error)) << text << ": " << error;
  return map;
}

TEST(VersionMapTest, BothShapesAndTheVersionEntry) {
  // The raw literal is closed before each digest and reopened after it, so the constants can be
  // joined in. The keys stand out of order on purpose: the comparison below must not depend on
  // their order in the text.
  const std::string list = R"({"version": "1.2.0", "list": {
      "b/x.dat": {"md5": ")" +
                           kA + R"(", "size": 3},
      "a.exe": {"md5": ")" +
                           kB + R"(", "size": 3000000000}}})";
  const VersionMap fromList = Parse(list);
  // 3000000000 is above 2147483647, so a size kept in a signed 32-bit integer would fail here.
  EXPECT_EQ(fromList, (VersionMap{{"a.exe", {kB, 3000000000LL}}, {"b/x.dat", {kA, 3}}}));
  EXPECT_EQ(core::MapVersion(fromList), "") << "the list shape keeps its version outside";
  // The second argument is the fallback; getting "1.2.0" and not "x" shows that the version was
  // found in the text.
  EXPECT_EQ(core::MapVersionOfText(list, "x"), "1.2.0");

  const std::string flat =
      R"({"version": {"md5": "1_2_3"}, "TALO.exe": {"md5": ")" + kA +
      R"(", "size": 7}, "EMPTY": {"md5": "D41D8CD98F00B204E9800998ECF8427E"}})";
  const VersionMap fromFlat = Parse(flat);
  // The version entry is counted as a member of the map: "version", "TALO.exe" and "EMPTY".
  EXPECT_EQ(fromFlat.size(), 3u);
  EXPECT_EQ(core::MapVersion(fromFlat), "1_2_3") << "the version entry's md5 is no digest";
  EXPECT_EQ(fromFlat.at("EMPTY"), (FileEntry{"d41d8cd98f00b204e9800998ecf8427e", 0}))
      << "digests compare in lowercase; a missing size reads as 0";
  EXPECT_EQ(core::MapVersionOfText(flat, "x"), "1_2_3");
  // A version of the wrong kind and a text that is no JSON both give the fallback, without an
  // error the caller could see.
  EXPECT_EQ(core::MapVersionOfText(R"({"version": 5})", "dflt"), "dflt");
  EXPECT_EQ(core::MapVersionOfText("not json", "dflt"), "dflt");
}

TEST(VersionMapTest, WrongKindsRejectTheTextAndKeepTheMap) {
  // A complete "md5" member with a valid digest. In the rows that use it the digest cannot be the
  // cause, so the refusal has to come from the size, the key or the nesting.
  const std::string digest = R"("md5": ")" + kA + R"(")";
  // Some rows sit just past a limit. 18446744073709551615 is 2^64 - 1, which fits an unsigned
  // 64-bit integer but no signed one. The bad digests have 31 digits, 33 digits, a "g", or a
  // leading space that still makes 32 characters. The long version text has 6 + 59 = 65
  // characters. The last row nests 100000 levels deep and has to end in an error, not in an
  // exhausted stack.
  const std::string cases[] = {
      "",
      "[1, 2]",
      R"({"a": {)" + digest + R"(, "size": "12"}})",
      R"({"a": {"md5": 5, "size": 1}})",
      R"({"a": {)" + digest + R"(, "size": -1}})",
      R"({"a": {)" + digest + R"(, "size": 1.5}})",
      R"({"a": {)" + digest + R"(, "size": 1e30}})",
      R"({"a": {)" + digest + R"(, "size": 18446744073709551615}})",
      // A file entry without a real digest would install whatever a server sends.
      R"({"a": {"size": 7}})",
      R"({"a": {"md5": "", "size": 7}})",
      R"({"a": {"md5": null, "size": 0}})",
      R"({"a": {"md5": "0123456789abcdef0123456789abcde", "size": 7}})",
      R"({"a": {"md5": "0123456789abcdef0123456789abcdef0", "size": 7}})",
      R"({"a": {"md5": "0123456789abcdef0123456789abcdeg", "size": 7}})",
      R"({"version": "1_0_0", "list": {"a": {"md5": " 123456789abcdef0123456789abcdef"}}})",
      R"({"a": "entry as text"})",
      R"({"list": [1]})",
      // Keys that would lead out of the folder they are joined to.
      R"({"../../x": {"md5": "x", "size": 1}})",
      R"({"/etc/x": {"md5": "x", "size": 1}})",
      R"({"version": "1_0_0", "list": {"a//b": {"md5": "x", "size": 1}}})",
      R"({"version": "1_0_0", "list": {".": {)" + digest + R"(, "size": 1}}})",
      // Names the launcher gives its temporaries and resume records beside the files.
      R"({"version": "1_0_0", "list": {".vantora~big.bin.cfg": {)" + digest + R"(, "size": 1}}})",
      R"({"version": "1_0_0", "list": {"data/.vantora~0123456789abcdef.tmp": {)" + digest +
          R"(, "size": 1}}})",
      // Version texts that name folders and reach the terminal: short and without controls.
      R"({"version": {"md5": "1_0_1\u001b]0;owned\u0007"}})",
      R"({"version": {"md5": "1_0_1\u009b2J"}})",
      R"({"version": {"md5": "1_0_1-)" + std::string(59, 'x') + R"("}})",
      std::string(100000, '{'),
  };
  for (const auto& text : cases) {
    // Starts with one entry, so a parser that clears or fills the map before it finds the error is
    // caught by the size check below.
    VersionMap map{{"keep", {kA, 1}}};
    std::string error;
    // Cut to 60 characters, or the row of 100000 braces would flood the output.
    EXPECT_FALSE(core::ParseVersionMap(text, map, error)) << text.substr(0, 60);
    EXPECT_FALSE(error.empty()) << text.substr(0, 60);
    EXPECT_EQ(map.size(), 1u);
  }
}

// A path cannot be a file and the folder of another file at once: such a map could never be
// installed (the second file's folder is in the way of the first file, every run), so it does
// not read, and the error names both keys.
TEST(VersionMapTest, AFileThatIsAlsoAFolderDoesNotRead) {
  // Builds a map text from the keys alone, each with the same digest and size, so that only the
  // paths can decide the result. The keys {"x", "x/y"} in the flat shape give a "version" entry
  // followed by those two members.
  const auto mapOf = [](const std::vector<std::string>& keys, bool listShape) {
    std::string members;
    for (const auto& key : keys)
      members += (members.empty() ? "" : ", ") +
                 ("\"" + key + "\": {\"md5\": \"" + kA + "\", \"size\": 1}");
    return listShape ? R"({"version": "1.0.0", "list": {)" + members + "}}"
                     : R"({"version": {"md5": "1_0_0"}, )" + members + "}";
  };
  // In byte order "-" and "." come before "/", so "x-1" and "x.bak" stand between "x" and "x/y";
  // comparing only neighbouring keys would miss that clash. "version/readme.txt" may stand beside
  // the flat shape's "version" because that entry is no file.
  struct Case {
    std::vector<std::string> keys;
    bool listShape;
    const char* file;    // the key that is a file and a folder; null: the map reads
    const char* inside;  // a key below it
  } cases[] = {
      {{"x", "x/y"}, false, "x", "x/y"},
      {{"x/y", "x"}, false, "x", "x/y"},
      {{"data/level", "data/level/part/0"}, false, "data/level", "data/level/part/0"},
      // Keys that sort between a file and what lies below it.
      {{"x", "x-1", "x.bak", "x/y"}, false, "x", "x/y"},
      {{"cef", "cef/locales/en.pak", "launcher.exe"}, true, "cef", "cef/locales/en.pak"},
      // A trailing slash names the same path.
      {{"x", "x/"}, false, "x", "x/"},
      {{"x/", "x/y"}, false, "x/", "x/y"},
      // Not the same path: these read.
      {{"x", "x-y/z", "x.y/z", "xy/z", "y/x"}, false, nullptr, nullptr},
      {{"version/readme.txt", "a/b", "a/c"}, false, nullptr, nullptr},
  };
  for (const auto& c : cases) {
    const std::string text = mapOf(c.keys, c.listShape);
    VersionMap map{{"keep", {kA, 1}}};
    std::string error;
    const bool read = core::ParseVersionMap(text, map, error);
    if (!c.file) {
      EXPECT_TRUE(read) << text << ": " << error;
      continue;
    }
    EXPECT_FALSE(read) << text;
    // The quotes are part of the search: a plain x would also be found inside "x/y", and the error
    // has to name both keys.
    EXPECT_NE(error.find(std::string("\"") + c.file + "\""), std::string::npos) << error;
    EXPECT_NE(error.find(std::string("\"") + c.inside + "\""), std::string::npos) << error;
    EXPECT_EQ(map, (VersionMap{{"keep", {kA, 1}}})) << "the map stays as it was";
  }
}

TEST(VersionMapTest, DiffFindsChangesByMd5Alone) {
  // The diff uses up its local map, and localAfter is what remains of it. In the last row "a" has
  // a new md5 and "b" is new, so both are changed; "c" and "d" are missing remotely, so they are
  // removed and are all that stays in local. The version entry differs too but shows up in none of
  // the results.
  struct Case {
    const char* label;
    VersionMap local;
    VersionMap remote;
    VersionMap changed;
    std::vector<std::string> removed;
    VersionMap localAfter;
  } cases[] = {
      {"empty local takes everything but the version",
       {},
       {{"version", {"1_0_0", 0}}, {"a", {kA, 1}}},
       {{"a", {kA, 1}}},
       {},
       {}},
      {"equal md5 with another size is no change",
       {{"a", {kA, 1}}},
       {{"a", {kA, 999}}},
       {},
       {},
       {}},
      {"changed, new, removed in key order",
       {{"a", {kA, 1}}, {"c", {kA, 1}}, {"d", {kA, 1}}, {"version", {"1_0_0", 0}}},
       {{"a", {kB, 1}}, {"b", {kA, 2}}, {"version", {"1_0_1", 0}}},
       {{"a", {kB, 1}}, {"b", {kA, 2}}},
       {"c", "d"},
       {{"c", {kA, 1}}, {"d", {kA, 1}}}},
  };
  // Not const: the call changes c.local, and the expected list gets a prefix below.
  for (auto& c : cases) {
    // The two outputs are treated differently: changed is replaced, so "stale" must vanish, while
    // removed is appended to, so "earlier" must stay in front.
    VersionMap changed{{"stale", {}}};
    std::vector<std::string> removed{"earlier"};
    core::DiffVersionMaps(c.local, c.remote, changed, removed);
    EXPECT_EQ(changed, c.changed) << c.label;
    c.removed.insert(c.removed.begin(), "earlier");
    EXPECT_EQ(removed, c.removed) << c.label;
    EXPECT_EQ(c.local, c.localAfter) << c.label;
  }
}

TEST(VersionMapTest, CompareVersionsCodes) {
  // 0 to -4 report an empty candidate, an empty base, then a candidate, base or reference that
  // does not parse. With base 4_0_0 and reference 5_0_2, 5_0_1 gives -7, 5_0_2 gives 1 and 5_0_3
  // gives -5. The order is not plainly number by number: 5_1_1 against 5_0_2 gives -6, the code
  // equal versions get, yet 6_0_0 against 5_9_9 gives 1.
  struct Case {
    const char* candidate;
    const char* base;
    const char* reference;
    int code;
  } cases[] = {
      {"", "1_0_0", "", 0},
      {"1_0_0", "", "", -1},
      {"1.0.0", "1_0_0", "", -2},
      {"1_0_1", "1_0", "", -3},
      {"1_0_1", "1_0_0", "x", -4},
      {"5_0_2", "5_0_1", "", 1},
      {"5_1_1", "5_0_2", "", -6},
      {"5_0_1", "4_0_0", "5_0_2", -7},
      {"5_0_3", "4_0_0", "5_0_2", -5},
      {"5_0_2", "4_0_0", "5_0_2", 1},
      {"5_0_2", "4_0_0", "4_0_0", 1},
      {"4_0_0", "4_0_0", "", -6},
      {"6_0_0", "5_9_9", "", 1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(core::CompareVersions(c.candidate, c.base, c.reference), c.code)
        << c.candidate << " " << c.base << " " << c.reference;
}

TEST(VersionMapTest, ParseAndDisplayVersions) {
  // A leading space, signs and letters after the third number are accepted; an empty field, a
  // fourth number or a value too large for 32 bits is not.
  struct Parsed {
    const char* text;
    bool ok;
    core::GameVersion version;
  } parsed[] = {
      {"1_2_3", true, {1, 2, 3}}, {" +7_-2_3abc", true, {7, -2, 3}},
      {"1_2_", false, {}},        {"1__2", false, {}},
      {"1_2_3_4", false, {}},     {"1_2_99999999999", false, {}},
      {"a_1_2", false, {}},
  };
  for (const auto& c : parsed) {
    // The nines show that a failed parse resets the version to its default instead of leaving the
    // old numbers.
    core::GameVersion version{9, 9, 9};
    EXPECT_EQ(core::ParseVersion(c.text, version), c.ok) << c.text;
    EXPECT_EQ(version.first, c.version.first) << c.text;
    EXPECT_EQ(version.second, c.version.second) << c.text;
    EXPECT_EQ(version.third, c.version.third) << c.text;
  }
  struct Display {
    const char* text;
    const char* shown;
  } display[] = {
      {"1020304_11_7", "1.2.3.4.7.11"},
      {"10203_5_0", "1.2.3.0.5"},
      {"10000_0_0", "1.0.0.0.0"},
      {"100_0_0", "0.1.0.0.0"},
      {"7_0_0", "0.0.7.0.0"},
      {"1.0.0", "1.0.0"},
      {"x_1_2", "x_1_2"},
  };
  for (const auto& c : display) EXPECT_EQ(core::FormatDisplayVersion(c.text), c.shown);
}

TEST(VersionMapTest, ApplyListRoundTripAndRules) {
  testing_support::TempFolder temp;
  const std::string path = temp / "apply_list.txt";
  core::WriteApplyList(path, {"1_2_3", {"b.dat", "a/c.dat"}});
  core::ApplyList read;
  ASSERT_TRUE(core::ReadApplyList(path, read));
  EXPECT_EQ(read.version, "1_2_3");
  // The files come back in the order they were written, not sorted.
  EXPECT_EQ(read.files, (std::vector<std::string>{"b.dat", "a/c.dat"}));
  EXPECT_NE(ReadText(path).find("\n\t\"fileList\""), std::string::npos) << "tab indentation";

  core::WriteApplyList(path, {"1_2_4", {}});  // nothing to record: the file stays
  core::WriteApplyList(path, {"", {"x"}});
  ASSERT_TRUE(core::ReadApplyList(path, read));
  EXPECT_EQ(read.version, "1_2_3");

  // One wrong kind per row: a number as version, no file list, an object as file list, an array as
  // root, a number as file name.
  for (const char* text :
       {R"({"version": 1, "fileList": []})", R"({"version": "1"})",
        R"({"version": "1", "fileList": {}})", R"([])", R"({"version": "1", "fileList": [1]})"})
    EXPECT_FALSE(core::ParseApplyList(text, read)) << text;
  EXPECT_FALSE(core::ReadApplyList(temp / "missing", read));
}

}  // namespace
