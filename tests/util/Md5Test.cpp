#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "support/ChildProcess.h"
#include "support/TempFolder.h"
#include "util/Md5.h"

namespace {

using namespace std::chrono_literals;

TEST(Md5Test, Rfc1321Vectors) {
  struct Case {
    std::string input;
    const char* md5;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {std::string(2500, 'a'), nullptr},  // spans several reads of the stream
  };
  for (const auto& c : cases) {
    std::istringstream stream(c.input);
    const auto result = util::Md5OfStream(stream);
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.md5, util::Md5OfBytes(c.input));
    EXPECT_EQ(result.count, static_cast<std::int64_t>(c.input.size()));
    if (c.md5) {
      EXPECT_EQ(result.md5, c.md5) << c.input;
    }
  }
}

TEST(Md5Test, FileOfMoreThanTwoGibibytesCountsEveryByte) {
  testing_support::TempFolder temp;
  const std::string path = temp / "big.bin";
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  const off_t size = (off_t{1} << 31) + 3;  // sparse: zeros cost no disk
  ASSERT_EQ(::ftruncate(fd, size), 0);
  ::close(fd);
  std::ifstream stream(path, std::ios::binary);
  const auto result = util::Md5OfStream(stream);
  EXPECT_EQ(result.count, static_cast<std::int64_t>(size));
  const auto fromFile = util::Md5OfFile(path);
  EXPECT_EQ(fromFile.count, result.count);
  EXPECT_EQ(fromFile.md5, result.md5);
  EXPECT_FALSE(util::Md5OfFile(temp / "missing").ok);
}

// A FIFO, a device or a link in a game folder is never hashed: each ends at once as not
// readable, so a check treats it as a file that does not match.
TEST(Md5Test, OnlyRegularFilesAreHashedAndNoneIsWaitedOn) {
  testing_support::TempFolder temp;
  testing_support::WriteText(temp / "real", "abc");
  ASSERT_EQ(::mkfifo((temp / "fifo").c_str(), 0644), 0);
  ASSERT_EQ(::symlink((temp / "fifo").c_str(), (temp / "link-to-fifo").c_str()), 0);
  ASSERT_EQ(::symlink("/dev/zero", (temp / "link-to-device").c_str()), 0);
  ASSERT_EQ(::symlink((temp / "real").c_str(), (temp / "link-to-file").c_str()), 0);
  for (const std::string& path : {temp / "fifo", temp / "link-to-fifo", std::string("/dev/zero"),
                                  temp / "link-to-device", temp / "link-to-file"}) {
    auto result = std::make_shared<std::atomic<int>>(0);
    // On a thread of its own, so a hang fails the test instead of blocking it.
    std::thread([result, path] { *result = util::Md5OfFile(path).ok ? 2 : 1; }).detach();
    EXPECT_TRUE(testing_support::WaitFor([&] { return result->load() != 0; }, 2s)) << path;
    EXPECT_EQ(result->load(), 1) << path;
  }
  const util::Md5Result real = util::Md5OfFile(temp / "real");
  EXPECT_TRUE(real.ok);
  EXPECT_EQ(real.md5, "900150983cd24fb0d6963f7d28e17f72");
}

}  // namespace
