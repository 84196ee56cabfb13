// Which publisher keys setting.json gives the launcher. Whatever shape "MapPublicKeys" has,
// naming it asks for signed maps: a value that does not read leaves no key, so no map
// verifies, and never switches the checks off.
#include <gtest/gtest.h>

#include "core/LauncherCore.h"
#include "core/MapSignature.h"
#include "data/ServiceSettings.h"
#include "pipeline/MapTrust.h"

namespace {

// Makes a fresh key pair and returns only the public half as text, the form setting.json lists;
// the private PEM is dropped, as nothing is signed here. The checks are EXPECT because gtest's
// ASSERT macros need a function returning void.
std::string PublicKeyText() {
  std::string pem;
  std::string text;
  std::string error;
  EXPECT_TRUE(core::MakeMapKey(pem, error)) << error;
  EXPECT_TRUE(core::MapPublicKeyText(pem, text, error)) << error;
  return text;
}

TEST(MapTrustTest, AnyShapeOfTheKeyListKeepsSignaturesRequired) {
  const std::string key = PublicKeyText();
  struct Case {
    const char* name;
    std::string text;  // setting.json
    bool required;
    std::size_t keys;
    const char* said;  // on stderr; empty: nothing
  } cases[] = {
      {"no member", R"({"GateKey": "k"})", false, 0, ""},
      {"one key", R"({"MapPublicKeys": [")" + key + R"("]})", true, 1, ""},
      {"one key as a text", R"({"MapPublicKeys": ")" + key + R"("})", true, 1, ""},
      {"object", R"({"MapPublicKeys": {"k": ")" + key + R"("}})", true, 0,
       "\"MapPublicKeys\" is an object"},
      {"nested list", R"({"MapPublicKeys": [[")" + key + R"("]]})", true, 0,
       "MapPublicKeys[0] is an array"},
      {"empty text", R"({"MapPublicKeys": [""]})", true, 0, "MapPublicKeys[0] is an empty text"},
      {"null element", R"({"MapPublicKeys": [null]})", true, 0, "MapPublicKeys[0] is null"},
      {"good key then null", R"({"MapPublicKeys": [")" + key + R"(", null]})", true, 1,
       "MapPublicKeys[1] is null"},
      {"null", R"({"MapPublicKeys": null})", true, 0, "\"MapPublicKeys\" is null"},
      {"empty list", R"({"MapPublicKeys": []})", true, 0, "\"MapPublicKeys\" holds no key"},
      {"file does not parse", R"({"MapPublicKeys": [")" + key + R"("], "GateKey": )", true, 0,
       "setting.json does not parse"},
      {"root is a list", R"(["MapPublicKeys"])", true, 0, "setting.json does not parse"},
      {"broken file without keys", R"({"GateKey": )", false, 0, ""},
  };
  for (const Case& c : cases) {
    // The core is one shared instance, so without this a row could see the settings of the row
    // before.
    core::LauncherCore::ResetForTesting();
    core::LauncherCore& core = core::LauncherCore::Instance();
    data::ServiceSettings settings;
    data::ParseServiceSettings(c.text, settings);
    core.SetServiceSettings(settings);
    // Only what KnownMapKeys itself prints is captured; anything said while parsing comes earlier
    // and is not compared.
    testing::internal::CaptureStderr();
    const pipeline::MapKeys known = pipeline::KnownMapKeys();
    const std::string said = testing::internal::GetCapturedStderr();
    // Text that does not parse still requires signatures if it names "MapPublicKeys"; the last row
    // is broken too, but lacks the name, and requires none.
    EXPECT_EQ(known.required, c.required) << c.name;
    // Counts the keys that read: in "good key then null" the first stays usable, giving 1, while
    // the null beside it is reported.
    EXPECT_EQ(known.keys.size(), c.keys) << c.name;
    if (*c.said) {
      EXPECT_NE(said.find(c.said), std::string::npos) << c.name << ": " << said;
      EXPECT_NE(said.find("signatures stay required"), std::string::npos) << c.name << ": " << said;
    } else {
      // Silence is checked exactly, so a good key or an absent member must not print even a
      // harmless notice.
      EXPECT_EQ(said, "") << c.name;
    }
  }
  core::LauncherCore::ResetForTesting();
}

}  // namespace
