// A release that lists the same content under several keys: the content is fetched once, in
// the pre-download and in the update, and each key still gets a file of its own.
#include <sys/stat.h>

#include "e2e/EndToEndFixture.h"
#include "util/FileOps.h"
#include "util/Md5.h"

namespace {

using testing_support::EndToEndTest;
using testing_support::PatternBytes;
using testing_support::ReadText;

constexpr std::size_t kShared = 3'000'000;  // bytes of the content three keys share
const char* const kSharing[] = {"one.bin", "sub/two.bin", "three.bin"};

struct DuplicateCase {
  const char* name;
  bool predownload;  // the release is pre-downloaded before it becomes the update
};

void PrintTo(const DuplicateCase& c, std::ostream* os) { *os << c.name; }

class DuplicateContentTest : public EndToEndTest,
                             public ::testing::WithParamInterface<DuplicateCase> {
 protected:
  // Bytes served for the keys that share content, below "files/<folder>/".
  std::int64_t SharedServed(const std::string& folder) {
    std::int64_t total = 0;
    auto stats = publisher_->Stats();
    for (const char* key : kSharing) total += stats[folder + "/" + key].bytes;
    return total;
  }
};

TEST_P(DuplicateContentTest, SharedContentIsFetchedOnce) {
  const DuplicateCase& c = GetParam();
  const std::map<std::string, std::string> release1{{"unique.bin", PatternBytes(20000, 1)}};
  PublishGame(release1, "1_0_0");
  ASSERT_EQ(RunCli({"install", gameFolder()}), 0);
  std::map<std::string, std::string> release2{{"unique.bin", PatternBytes(21000, 2)}};
  for (const char* key : kSharing) release2[key] = PatternBytes(kShared, 3);
  const std::string shared = release2["one.bin"];

  std::int64_t predownloaded = 0;
  if (c.predownload) {
    PublishGame(release2, "1_0_1", "predownload");
    publisher_->ResetStats();
    ASSERT_EQ(RunCli({"predownload"}), 0);
    predownloaded = SharedServed("predownload");
    EXPECT_EQ(predownloaded, static_cast<std::int64_t>(kShared)) << "pre-downloaded once";
    EXPECT_EQ(ReadText(launcherFolder() + "/update/predownload/1_0_1/" + util::Md5OfBytes(shared)),
              shared);
  }
  PublishGame(release2, "1_0_1");
  publisher_->ResetStats();
  ASSERT_EQ(RunCli({"update"}), 0);
  const std::int64_t updated = SharedServed("game");
  EXPECT_EQ(updated, c.predownload ? 0 : static_cast<std::int64_t>(kShared)) << "fetched once";
  for (const auto& [key, bytes] : release2) {
    const std::string path = gameFolder() + "/" + key;
    EXPECT_EQ(ReadText(path), bytes) << key;
    // A file of its own: what is written to one key never changes another.
    struct stat info {};
    ASSERT_EQ(::lstat(path.c_str(), &info), 0) << key;
    EXPECT_EQ(info.st_nlink, 1u) << key;
  }
  std::printf(
      "%s: shared content of %zu bytes under 3 keys; pre-download fetched %lld, "
      "update %lld\n",
      c.name, kShared, static_cast<long long>(predownloaded), static_cast<long long>(updated));
}

const DuplicateCase kCases[] = {
    {"UpdateOnly", false},
    {"PredownloadThenUpdate", true},
};
INSTANTIATE_TEST_SUITE_P(Cases, DuplicateContentTest, ::testing::ValuesIn(kCases),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
