/*
 * Tests the JSON helpers on good, odd and damaged input: strict parsing, member lookup, list
 * members, list files and the recovery of a damaged record. Parse turns literal text into the
 * values that the lookup and list member tests query, so those tests rely on ParseJsonText as
 * well. The list file test checks the exact bytes on disk before it reads them back.
 */
#include <gtest/gtest.h>

#include "support/TempFolder.h"
#include "util/Json.h"
#include "util/JsonRecovery.h"

namespace {

Json::Value Parse(const std::string& text) {
  // A failed EXPECT_TRUE does not stop the helper: the caller still gets whatever root holds, so
  // later expectations may fail too.
  Json::Value root;
  std::string error;
  EXPECT_TRUE(util::ParseJsonText(text, root, error)) << text << ": " << error;
  return root;
}

TEST(JsonTest, ParseRejectsBadTextWithAReason) {
  // The brackets balance, so only the depth can be the reason to refuse this text; the refusal has
  // to arrive as false with a reason, like a syntax error.
  const std::string deep = std::string(5000, '[') + std::string(5000, ']');
  for (const std::string& text :
       {std::string(), std::string("{"), std::string("{\"a\":}"), std::string("nul"), deep}) {
    Json::Value root;
    std::string error;
    EXPECT_FALSE(util::ParseJsonText(text, root, error)) << text.substr(0, 20);
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(root.isNull());
  }
}

TEST(JsonTest, FindJsonMemberRules) {
  // jsoncpp keeps members sorted by name, so their order in this text does not matter. For
  // "nothing" the null member is passed over, then the 5 in "z", which is no object, before the
  // hit.
  const Json::Value root = Parse(R"({
    "a": [ {"key": "from array"} ],
    "key": "own",
    "nested": {"deep": 1},
    "nothing": null,
    "z": [ 5, {"nothing": "found in array"} ]
  })");
  struct Case {
    const char* key;
    bool found;
    const char* text;
  } cases[] = {
      {"key", true, "from array"},          // "a" sorts before "key": the array hit wins
      {"deep", false, ""},                  // objects that are direct members are not searched
      {"nothing", true, "found in array"},  // a null member counts as missing
      {"absent", false, ""},
  };
  for (const auto& c : cases) {
    Json::Value found;
    EXPECT_EQ(util::FindJsonMember(root, c.key, found), c.found) << c.key;
    if (c.found) {
      EXPECT_EQ(found.asString(), c.text) << c.key;
    }
  }
  Json::Value found;
  EXPECT_FALSE(util::FindJsonMember(Parse("[1]"), "a", found));
}

TEST(JsonTest, ReadTextListMember) {
  const Json::Value root = Parse(R"({"list": ["a", 2, true, {"x":1}], "one": "b", "empty": []})");
  // The old entry shows that a successful read replaces the list instead of adding to it.
  std::vector<std::string> list{"stale"};
  EXPECT_TRUE(util::ReadTextListMember(root, "list", list));
  EXPECT_EQ(list, (std::vector<std::string>{"a", "2", "true", "{\"x\":1}"}));
  // A single value is read as a list of one.
  EXPECT_TRUE(util::ReadTextListMember(root, "one", list));
  EXPECT_EQ(list, (std::vector<std::string>{"b"}));
  // An empty array fails just like a missing member, and "b" from the read before must not survive
  // the two calls.
  EXPECT_FALSE(util::ReadTextListMember(root, "empty", list));
  EXPECT_FALSE(util::ReadTextListMember(root, "missing", list));
  EXPECT_TRUE(list.empty());
}

TEST(JsonTest, StringListFiles) {
  testing_support::TempFolder temp;
  const std::vector<std::string> names{"cef/a.so", "\xE6\x80\x9D.ttf"};
  ASSERT_TRUE(util::WriteStringListFile(temp / "list.txt", names));
  EXPECT_EQ(testing_support::ReadText(temp / "list.txt"),
            "[\n\t\"cef/a.so\",\n\t\"\xE6\x80\x9D.ttf\"\n]");
  std::vector<std::string> read;
  ASSERT_TRUE(util::ReadStringListFile(temp / "list.txt", read));
  EXPECT_EQ(read, names);

  // An empty list writes null, which the reader rejects.
  ASSERT_TRUE(util::WriteStringListFile(temp / "empty.txt", {}));
  EXPECT_EQ(testing_support::ReadText(temp / "empty.txt"), "null");
  EXPECT_FALSE(util::ReadStringListFile(temp / "empty.txt", read));
  testing_support::WriteText(temp / "object.txt", "{\"a\":1}");
  EXPECT_FALSE(util::ReadStringListFile(temp / "object.txt", read));
  EXPECT_FALSE(util::ReadStringListFile(temp / "missing.txt", read));
}

// The tolerant reader of a damaged record takes what is complete before the damage, and
// nothing that could have been cut.
TEST(JsonTest, LeadingMembersStopAtTheFirstDamage) {
  // This JSON is complete: "b" is dropped for the length of its text alone, and "a" before it is
  // kept.
  const std::string longText =
      R"({"a": 1, "b": ")" + std::string(util::kMaxRecoveredText, 'x') + "\"}";
  std::string many = "{";
  for (std::size_t i = 0; i < util::kMaxRecoveredMembers + 5; ++i)
    many += "\"k" + std::to_string(i) + "\": 0,";
  // Reading ends for good at the first nested value, comment or malformed token, so the intact "d"
  // after {"c": 2} is lost. A 12 at the very end might have been 123, while a line break after it
  // proves it whole. A repeated key keeps its last complete value.
  struct Case {
    std::string text;
    const char* recovered;  // compact JSON
  } cases[] = {
      {R"({"a": 1, "b": "x"})", R"({"a":1,"b":"x"})"},
      {"\xEF\xBB\xBF \n{\"a\": true,", R"({"a":true})"},
      {R"({"a": 1, "b": 12)", R"({"a":1})"},  // the number may have been cut
      {"{\"a\": 1, \"b\": 12\n", R"({"a":1,"b":12})"},
      {R"({"a": false, "b": "cut)", R"({"a":false})"},
      {R"({"a": truex, "b": 1})", "{}"},
      {R"({"a": 1, "b": {"c": 2}, "d": 3})", R"({"a":1})"},
      {R"({"a": 1, "b": [2], "d": 3})", R"({"a":1})"},
      {R"({"a": 1 /* note */, "b": 2})", "{}"},
      {R"({"a": 1, "a": 2, "b": nul)", R"({"a":2})"},
      {R"({"k\u00e9": "\ud83d\ude00", "n": -0.5e+2, "z": null,)",
       "{\"k\xc3\xa9\":\"\xf0\x9f\x98\x80\",\"n\":-50.0,\"z\":null}"},
      {R"({"bad": "\x", "b": 1})", "{}"},
      {R"({"a": 01})", "{}"},
      {R"({"a": -})", "{}"},
      {R"({"a": 1.})", "{}"},
      {R"({"a": NaN})", "{}"},
      {R"({"a": 1,, "b": 2})", R"({"a":1})"},
      {R"({"a" 1})", "{}"},
      {R"({a: 1})", "{}"},
      {R"([{"a": 1}])", "{}"},
      {"", "{}"},
      {longText, R"({"a":1})"},
  };
  for (const Case& c : cases) {
    const Json::Value recovered = util::LeadingMembers(c.text);
    // Comparing text also tells integers from reals: -0.5e+2 must come back as -50.0.
    EXPECT_EQ(util::WriteCompactJsonText(recovered), c.recovered) << c.text.substr(0, 60);
  }
  EXPECT_EQ(util::LeadingMembers(many).size(), util::kMaxRecoveredMembers);
}

}  // namespace
