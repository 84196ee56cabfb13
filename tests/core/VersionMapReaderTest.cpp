// The two ways a map text is read give one outcome: the plain reader, which builds the map
// without jsoncpp's tree, takes the texts maps are written as and leaves every other text to
// jsoncpp's path. And the compact map gives back exactly what was put in.
#include <gtest/gtest.h>
#include <json/json.h>

#include <algorithm>
#include <map>
#include <random>

#include "core/VersionMap.h"
#include "core/VersionMapReader.h"
#include "util/Json.h"

namespace {

using core::FileEntry;
using core::PlainMapRead;
using core::VersionMap;

const std::string kA = "0123456789abcdef0123456789abcdef";
const std::string kB = "fedcba9876543210fedcba9876543210";

std::string Entry(const std::string& md5, const std::string& size = "1") {
  return R"({"md5": ")" + md5 + R"(", "size": )" + size + "}";
}

// A map as the release tool writes it: jsoncpp's writer, tab indentation, keys in order.
std::string WrittenMap() {
  Json::Value root(Json::objectValue);
  root["version"]["md5"] = "1_0_3";
  for (const char* key : {"TALO.exe", "TALO_Data/Managed/a.dll", "TALO_Data/b b.bin", "z"}) {
    root[key]["md5"] = kA;
    root[key]["size"] = static_cast<Json::Int64>(3000000000LL);
  }
  return util::WriteJsonText(root);
}

TEST(VersionMapReaderTest, BothReadersGiveOneOutcome) {
  struct Case {
    std::string text;
    bool plain;  // the plain reader decides (read or refused); otherwise jsoncpp's path
  } cases[] = {
      {WrittenMap(), true},
      {R"({"version": "1.2.0", "list": {"b/x.dat": )" + Entry(kA) + R"(, "a.exe": )" +
           Entry(kB, "3000000000") + "}}",
       true},
      // Keys out of order, the version first, duplicates: the last of a name counts.
      {R"({"version": {"md5": "1_0_0"}, "b": )" + Entry(kA) + R"(, "a": )" + Entry(kA) +
           R"(, "b": )" + Entry(kB, "2") + "}",
       true},
      {R"({"d\u00e9j\u00e0/x": )" + Entry(kA) + R"(, "a\/b\"c": )" + Entry(kA) + "}", true},
      {R"({"a": )" + Entry("0123456789ABCDEF0123456789ABCDEF") + "}", true},
      {R"({"a": {"md5": ")" + kA +
           R"(", "size": -0, "extra": [1, {"b": null}, true, "s"], "x": {}}})",
       true},
      {R"({"a": {"md5": null, "md5": ")" + kA + R"(", "size": null}})", true},
      {"{}", true},
      {" \r\n\t{ }\n", true},
      {R"({"version": "1.0.0", "list": )" + Entry(kA) + R"(, "list": {"x": )" + Entry(kA) + "}}",
       true},
      // Refused by both, with the same error.
      {R"({"x": )" + Entry(kA) + R"(, "x/y": )" + Entry(kA) + "}", true},
      {R"({"a": {"md5": "x"}})", false},
      {R"({"../a": )" + Entry(kA) + "}", false},
      {R"({"a": "text"})", false},
      {R"({"a": {"md5": 5}})", false},
      {R"({"a": {"md5": ")" + kA + R"(", "size": -1}})", false},
      {R"({"version": {"md5": 7}})", false},
      {R"({"list": null, "a": )" + Entry(kA) + "}", false},
      {R"({"list": [1]})", false},
      {"[1, 2]", false},
      {R"("text")", false},
      {"", false},
      {"   ", false},
      {"{", false},
      {R"({"a": )" + Entry(kA) + R"(, "b": )" + Entry(kA), false},
      // Beyond plain JSON: jsoncpp's path reads these (or refuses them) as it always did.
      {R"({"a": )" + Entry(kA) + "} // a comment", false},
      {R"({/* c */ "a": )" + Entry(kA) + "}", false},
      {R"({"a": )" + Entry(kA) + ",}", false},
      {R"({"a": )" + Entry(kA) + "} trailing", false},
      {R"({"a": )" + Entry(kA, "1.0") + "}", false},
      {R"({"a": )" + Entry(kA, "1e3") + "}", false},
      {R"({"a": )" + Entry(kA, "007") + "}", false},
      {R"({"a": )" + Entry(kA, "123456789012345678901") + "}", false},
      {"{\"a\nb\": " + Entry(kA) + "}", false},
      {"\xEF\xBB\xBF{\"a\": " + Entry(kA) + "}", false},
      {R"({"a\u0000": )" + Entry(kA) + "}", false},
      {R"({"\ud83d\ude00": )" + Entry(kA) + "}", false},
      {R"({"a": 5, "a": )" + Entry(kA) + "}", false},
      {R"({"a": {"md5": ")" + kA + R"(", "x": )" + std::string(100, '[') + std::string(100, ']') +
           "}}",
       false},
      // What the version readers see.
      {R"({"version": null, "a": )" + Entry(kA) + "}", false},
      {R"({"version": [1], "a": )" + Entry(kA) + "}", false},
      {R"({"x": [{"version": "9"}], "version": "1"})", false},
      {R"({"version": {"md5": {"a": 1}}})", false},
      {R"({"version": {"md5": true}, "version": {"size": 1}})", false},
      {R"({"version": true})", false},
  };
  for (const auto& c : cases) {
    const std::string shown = c.text.substr(0, 80);
    VersionMap plain{{"keep", {kA, 1}}};
    VersionMap tree{{"keep", {kA, 1}}};
    std::string plainError, treeError;
    const bool read = core::ParseVersionMap(c.text, plain, plainError);
    EXPECT_EQ(read, core::ParseVersionMapThroughJsoncpp(c.text, tree, treeError)) << shown;
    EXPECT_EQ(plain, tree) << shown;
    EXPECT_EQ(plainError, treeError) << shown;
    VersionMap ignored;
    std::string ignoredError;
    EXPECT_EQ(core::ParseVersionMapPlain(c.text, ignored, ignoredError) != PlainMapRead::kNotPlain,
              c.plain)
        << shown;

    EXPECT_EQ(core::MapVersionOfText(c.text, "dflt"),
              core::MapVersionOfTextThroughJsoncpp(c.text, "dflt"))
        << shown;
    std::string found = "-", foundThroughJsoncpp = "-";
    EXPECT_EQ(core::FindMapVersion(c.text, found),
              core::FindMapVersionThroughJsoncpp(c.text, foundThroughJsoncpp))
        << shown;
    EXPECT_EQ(found, foundThroughJsoncpp) << shown;
  }
}

// What goes in comes out: keys in byte order whatever order they came in, each with its md5
// text as it was given (a digest in lowercase hexadecimal or any other text) and its size.
TEST(VersionMapReaderTest, TheCompactMapGivesBackWhatWasPutIn) {
  const std::vector<std::pair<std::string, FileEntry>> entries = {
      {"TALO_Data/Managed/a.dll", {kA, 1}},
      {"TALO_Data/Managed/b.dll", {kB, 2}},
      {"TALO_Data/Managed", {"0123456789ABCDEF0123456789ABCDEF", 3}},  // kept as given
      {"TALO_Data/Managed-x/a.dll", {kA, 4}},
      {"version", {"1_0_3", 0}},
      {"a", {"", 5}},
      {"/lead", {"x", 6}},
      {"trail/", {kA, 7}},
      {"", {kB, 8}},
      {"deep/er/and/deeper/file", {"0123456789abcdef0123456789abcde", 3000000000LL}},
  };
  std::map<std::string, FileEntry> expected(entries.begin(), entries.end());
  std::mt19937 random(7);
  for (int round = 0; round < 5; ++round) {
    auto shuffled = entries;
    std::shuffle(shuffled.begin(), shuffled.end(), random);
    VersionMap map;
    for (const auto& [key, entry] : shuffled) map.insert_or_assign(key, entry);
    ASSERT_EQ(map.size(), expected.size());
    auto want = expected.begin();
    for (const auto& [key, entry] : map) {
      EXPECT_EQ(key, want->first);
      EXPECT_EQ(entry, want->second) << key;
      EXPECT_EQ(map.at(key), want->second) << key;
      ++want;
    }
    VersionMap added;
    for (const auto& [key, entry] : shuffled) added.AddUnsorted(key, entry.md5, entry.size);
    added.SortAdded();
    EXPECT_EQ(added, map);
    VersionMap copy = map;
    EXPECT_EQ(copy.erase("a"), 1u);
    EXPECT_EQ(copy.erase("a"), 0u);
    EXPECT_EQ(copy.count("a"), 0u);
    EXPECT_EQ(copy.size() + 1, map.size());
    EXPECT_FALSE(copy == map);
  }
}

// Entries added in any order come out in key order, the last of equal keys kept: in order, the
// version first, reversed, and shuffled with repeats.
TEST(VersionMapReaderTest, AddedEntriesAreSortedTheLastOfAKeyKept) {
  std::vector<std::string> keys;
  for (int i = 0; i < 300; ++i) keys.push_back("f/" + std::to_string(1000 + i));
  std::vector<std::string> versionFirst = keys;
  versionFirst.insert(versionFirst.begin(), "version");
  std::vector<std::string> reversed(keys.rbegin(), keys.rend());
  std::vector<std::string> repeated = keys;
  repeated.insert(repeated.end(), keys.begin(), keys.begin() + 100);
  std::shuffle(repeated.begin(), repeated.end(), std::mt19937(3));
  for (const auto* order : {&keys, &versionFirst, &reversed, &repeated}) {
    VersionMap map;
    std::map<std::string, FileEntry> expected;
    std::int64_t n = 0;
    for (const auto& key : *order) {
      map.AddUnsorted(key, kA, ++n);
      expected[key] = FileEntry{kA, n};
    }
    map.SortAdded();
    ASSERT_EQ(map.size(), expected.size());
    auto want = expected.begin();
    for (const auto& [key, entry] : map) {
      EXPECT_EQ(key, want->first);
      EXPECT_EQ(entry.size, want->second.size) << key;
      ++want;
    }
  }
}

}  // namespace
