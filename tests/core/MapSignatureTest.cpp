// The signature file reader, one damaged form per row, and the signing round trip.
#include <gtest/gtest.h>

#include <string>

#include "core/MapSignature.h"

namespace {

// The adjacent literals join into one JSON text, and the tests sign and check exactly these bytes.
// The version entry has to stay, since SignMap refuses a map without one.
const std::string kMap = R"({"version": {"md5": "1_0_2"}, "a.bin": {"md5": ")"
                         "0123456789abcdef0123456789abcdef"
                         R"(", "size": 3}})";
// A fixed time passed to the check, rather than the clock, lets a test land on the exact second of
// expiry.
constexpr std::int64_t kNow = 1'800'000'000;  // 2027-01-15

// Each call makes a new key, so a test that needs the public half of its signing key must keep the
// returned text and pass it on.
std::string NewKey() {
  std::string pem;
  std::string error;
  EXPECT_TRUE(core::MakeMapKey(pem, error)) << error;
  return pem;
}

// The default expiry lies one hour after kNow, so a check at kNow falls inside the valid period.
std::string Sign(const std::string& map, const std::string& pem,
                 std::int64_t expires = kNow + 3600) {
  std::string text;
  std::string error;
  EXPECT_TRUE(core::SignMap(map, pem, expires, text, error)) << error;
  return text;
}

// Goes from the private key to the public text and back through the parser, so the key used for
// checking has taken the same path as a key supplied as text.
core::MapPublicKey PublicKey(const std::string& pem) {
  std::string text;
  std::string error;
  EXPECT_TRUE(core::MapPublicKeyText(pem, text, error)) << error;
  core::MapPublicKey key;
  EXPECT_TRUE(core::ParseMapPublicKey(text, key, error)) << error;
  return key;
}

// `text` with the value of the line starting with `field` replaced by `value`.
std::string WithField(std::string text, const std::string& field, const std::string& value) {
  // The field has to be present and its line has to end in a line break, because neither search
  // result is checked before it is used as a position.
  const auto at = text.find(field + ": ");
  const auto end = text.find('\n', at);
  // The value starts two characters after the field name, past the colon and the blank. For
  // "length: 12\n" at position 0 that is 0 + 6 + 2 = 8, and 10 - 0 - 6 - 2 = 2 characters are
  // replaced.
  return text.replace(at + field.size() + 2, end - at - field.size() - 2, value);
}

struct DamagedCase {
  const char* name;
  // A plain function pointer, so the lambdas in the table cannot capture anything and must build
  // the damaged text from the valid one alone.
  std::string (*damage)(const std::string& valid);
  const char* expected;  // part of the reader's error text
};

const DamagedCase kDamaged[] = {
    {"Empty", [](const std::string&) { return std::string(); }, "algorithm"},
    {"UnknownAlgorithm", [](const std::string& s) { return WithField(s, "algorithm", "rsa"); },
     "ed25519"},
    {"LinesOutOfOrder",
     [](const std::string& s) {
       // The two positions are the starts of the second and third lines, and the first two lines
       // change places. The reader then meets key-id where algorithm has to stand.
       const auto first = s.find('\n') + 1;
       const auto second = s.find('\n', first) + 1;
       return s.substr(first, second - first) + s.substr(0, first) + s.substr(second);
     },
     "algorithm"},
    {"DuplicateLine",
     [](const std::string& s) {
       // The repeated algorithm line takes the place of the second line, so the error names
       // key-id, the field expected there.
       const auto first = s.find('\n') + 1;
       return s.substr(0, first) + s.substr(0, first) + s.substr(first);
     },
     "key-id"},
    {"NoLineBreakAtTheEnd", [](const std::string& s) { return s.substr(0, s.size() - 1); },
     "line break"},
    {"CarriageReturns", [](const std::string& s) { return WithField(s, "algorithm", "ed25519\r"); },
     "ed25519"},
    {"TextAfterTheSignature", [](const std::string& s) { return s + "comment: x\n"; },
     "nothing after"},
    {"MissingBlankAfterColon",
     [](const std::string& s) { return "algorithm:ed25519" + s.substr(s.find('\n')); },
     "algorithm"},
    {"UppercaseKeyId",
     [](const std::string& s) { return WithField(s, "key-id", "0123456789ABCDEF"); }, "key-id"},
    {"ShortKeyId", [](const std::string& s) { return WithField(s, "key-id", "0123"); }, "key-id"},
    {"LengthWithLeadingZero", [](const std::string& s) { return WithField(s, "length", "012"); },
     "length"},
    {"NegativeLength", [](const std::string& s) { return WithField(s, "length", "-1"); }, "length"},
    {"HugeLength",
     [](const std::string& s) { return WithField(s, "length", "99999999999999999999"); }, "length"},
    {"ShortSha256", [](const std::string& s) { return WithField(s, "sha256", "abcd"); }, "sha256"},
    {"EmptyVersion", [](const std::string& s) { return WithField(s, "version", ""); }, "version"},
    {"VersionWithAnEscape",
     [](const std::string& s) { return WithField(s, "version", "1_0_2\x1b[2J"); }, "version"},
    {"DayThatDoesNotExist",
     [](const std::string& s) { return WithField(s, "expires", "2027-02-30T00:00:00Z"); },
     "expires"},
    {"ExpiryWithoutZone",
     [](const std::string& s) { return WithField(s, "expires", "2027-02-01T00:00:00"); },
     "expires"},
    {"SignatureOfWrongLength",
     [](const std::string& s) { return WithField(s, "signature", "AAAA"); }, "64 bytes"},
    {"SignatureNotBase64",
     [](const std::string& s) { return WithField(s, "signature", std::string(88, '*')); },
     "base64"},
    {"SignatureWithDataAfterPadding",
     [](const std::string& s) {
       // The prefix "signature: " has 11 characters, and 64 bytes make 88 base64 characters: 21
       // full groups of three bytes, plus one byte that ends in "==". Index 87 is therefore the
       // second padding character, and an 'A' there puts data after padding while the length stays
       // right.
       std::string value = s.substr(s.find("signature: ") + 11, 88);
       value[86] = '=';
       value[87] = 'A';
       return WithField(s, "signature", value);
     },
     "base64"},
    {"LargerThanFourKiB",
     [](const std::string& s) { return WithField(s, "version", std::string(5000, 'v')); }, "4096"},
};

class MapSignatureReaderTest : public ::testing::TestWithParam<DamagedCase> {};

TEST_P(MapSignatureReaderTest, RefusesDamagedFileWithWhatWasExpected) {
  // Signed once, by the first row that runs in the process, and shared by later rows, which saves
  // making a key for each.
  static const std::string valid = Sign(kMap, NewKey());
  core::MapSignature read;
  std::string error;
  // The undamaged text must read first; otherwise a refusal below would prove nothing about the
  // damage.
  ASSERT_TRUE(core::ParseMapSignature(valid, read, error)) << error;
  const std::string damaged = GetParam().damage(valid);
  EXPECT_FALSE(core::ParseMapSignature(damaged, read, error)) << damaged;
  EXPECT_NE(error.find(GetParam().expected), std::string::npos) << error;
}

// The row name becomes part of the test name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Damaged, MapSignatureReaderTest, ::testing::ValuesIn(kDamaged),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(MapSignatureTest, SignedFileReadsBackAndVerifiesOnlyForItsMap) {
  const std::string pem = NewKey();
  const core::MapPublicKey key = PublicKey(pem);
  const std::string text = Sign(kMap, pem);
  core::MapSignature read;
  std::string error;
  ASSERT_TRUE(core::ParseMapSignature(text, read, error)) << error;
  EXPECT_EQ(read.keyId, key.keyId);
  EXPECT_EQ(read.length, static_cast<std::int64_t>(kMap.size()));
  EXPECT_EQ(read.version, "1_0_2");
  EXPECT_EQ(read.expires, kNow + 3600);
  // The signed part is everything before the signature line, including the line break that ends
  // the line above it.
  EXPECT_EQ(read.signedText, text.substr(0, text.find("signature: ")));

  EXPECT_EQ(core::CheckMapSignature(kMap, text, {key}, kNow).trust, core::MapTrust::kVerified);
  // The expiry is the first second that no longer verifies.
  EXPECT_EQ(core::CheckMapSignature(kMap, text, {key}, kNow + 3600).trust,
            core::MapTrust::kExpired);
  // Any line changed after signing breaks the signature, even one that still reads.
  const std::string longer = WithField(text, "expires", "2099-01-01T00:00:00Z");
  EXPECT_EQ(core::CheckMapSignature(kMap, longer, {key}, kNow).trust,
            core::MapTrust::kBadSignature);
}

TEST(MapSignatureTest, MapWithoutVersionIsNotSigned) {
  std::string text;
  std::string error;
  // The key is good here, so the refusal comes from the map; the second call turns this round with
  // a good map and a bad key.
  EXPECT_FALSE(core::SignMap(R"({"a.bin": {"md5": "", "size": 0}})", NewKey(), kNow, text, error));
  EXPECT_NE(error.find("no version"), std::string::npos) << error;
  EXPECT_FALSE(core::SignMap(kMap, "not a key", kNow, text, error));
}

TEST(MapSignatureTest, KeyTextsAndTimes) {
  const std::string pem = NewKey();
  std::string text;
  std::string error;
  ASSERT_TRUE(core::MapPublicKeyText(pem, text, error)) << error;
  // A public key has 32 bytes, which base64 writes as 11 groups of four characters, 44 in all.
  EXPECT_EQ(text.size(), 44u);
  core::MapPublicKey key;
  EXPECT_TRUE(core::ParseMapPublicKey(" " + text + " ", key, error));
  // Forty characters are still whole base64 groups, but they give only 30 bytes, so it is the
  // length that is refused.
  EXPECT_FALSE(core::ParseMapPublicKey(text.substr(0, 40), key, error));
  EXPECT_FALSE(core::ParseMapPublicKey("AAAA", key, error)) << "3 bytes are no key";
  // Blanks, commas, semicolons and line breaks all separate, and runs of them leave no empty
  // items.
  EXPECT_EQ(core::SplitKeyList(" a, b;c\n"), (std::vector<std::string>{"a", "b", "c"}));

  std::int64_t seconds = 0;
  ASSERT_TRUE(core::ParseSignatureTime("2028-02-29T23:59:59Z", seconds));
  EXPECT_EQ(core::FormatSignatureTime(seconds), "2028-02-29T23:59:59Z");
  EXPECT_FALSE(core::ParseSignatureTime("2027-02-29T00:00:00Z", seconds)) << "no leap year";
  EXPECT_FALSE(core::ParseSignatureTime("2027-01-01T24:00:00Z", seconds));
  // One second before the epoch, which would be -1, is refused.
  EXPECT_FALSE(core::ParseSignatureTime("1969-12-31T23:59:59Z", seconds));
}

}  // namespace
