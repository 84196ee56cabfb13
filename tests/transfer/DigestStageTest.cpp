#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include "support/TempFolder.h"
#include "transfer/DigestStage.h"
#include "util/Md5.h"

namespace {

using namespace std::chrono_literals;
using testing_support::TempFolder;
using transfer::DigestJob;
using transfer::DigestPoolSize;
using transfer::DigestStage;

std::string RandomBytes(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (auto& c : bytes) c = static_cast<char>(random());
  return bytes;
}

template <typename Done>
void WaitFor(Done done) {
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (!done()) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the digest stage hung";
    std::this_thread::sleep_for(1ms);
  }
}

// Plays the transfer thread: writes a file's bytes in pieces, handing the ones at the complete
// prefix to the stage, and waits (as a paused transfer does) while the pool is empty.
class Writer {
 public:
  Writer(const std::string& path, const std::string& bytes) : bytes_(bytes) {
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  }
  ~Writer() { ::close(fd_); }

  void Write(DigestJob* job, std::int64_t begin, std::int64_t end, std::size_t piece) {
    for (std::int64_t at = begin; at < end;) {
      const auto size = static_cast<std::size_t>(std::min<std::int64_t>(piece, end - at));
      if (job) {
        WaitFor([&] { return job->CanTake(at, size); });
        if (::testing::Test::HasFatalFailure()) return;
      }
      ASSERT_EQ(::pwrite(fd_, bytes_.data() + at, size, at), static_cast<ssize_t>(size));
      if (job) job->Take(at, bytes_.data() + at, size);
      at += static_cast<std::int64_t>(size);
    }
  }

 private:
  const std::string& bytes_;
  int fd_ = -1;
};

TEST(DigestStageTest, FollowsThePrefixWhateverOrderTheSegmentsArriveIn) {
  struct Case {
    const char* label;
    DigestPoolSize pool;
    std::size_t piece;  // bytes per write
  } cases[] = {
      {"roomy pool", {.buffers = 32, .bufferSize = 64 << 10, .threads = 2}, 16000},
      {"one small buffer: every write waits for the digest",
       {.buffers = 1, .bufferSize = 4096, .threads = 1, .readSize = 5000},
       3000},
      {"writes larger than the whole pool are read back",
       {.buffers = 2, .bufferSize = 4096, .threads = 1},
       20000},
  };
  for (const auto& c : cases) {
    TempFolder temp;
    const std::string bytes = RandomBytes(300000, 7);
    const std::string path = temp / "f.bin";
    DigestStage stage(c.pool);
    DigestJob job = stage.Open(path, static_cast<std::int64_t>(bytes.size()));
    Writer writer(path, bytes);
    // The third segment arrives first, ahead of the prefix: nothing of it is handed over.
    writer.Write(nullptr, 200000, 300000, c.piece);
    writer.Write(&job, 0, 100000, c.piece);
    // The second segment runs behind the first; the prefix reaches it when the first ends.
    writer.Write(nullptr, 100000, 150000, c.piece);
    job.Flush();
    job.Advance(150000);
    writer.Write(&job, 150000, 200000, c.piece);
    job.Flush();
    job.Advance(300000);
    WaitFor([&] { return job.Done(); });
    const util::Md5Result result = job.Result();
    EXPECT_TRUE(result.ok) << c.label;
    EXPECT_EQ(result.md5, util::Md5OfBytes(bytes)) << c.label;
    EXPECT_EQ(result.count, 300000) << c.label;
    EXPECT_EQ(stage.FreeBuffers(), stage.PoolBuffers()) << c.label;
    EXPECT_EQ(stage.Backlog(), 0) << c.label;
  }
}

TEST(DigestStageTest, AJobDroppedMidFileGivesItsBuffersBackAndReportsNothing) {
  TempFolder temp;
  const std::string path = temp / "f.bin";
  const std::string first = RandomBytes(200000, 1);
  const std::string second = RandomBytes(200000, 2);
  DigestStage stage({.buffers = 4, .bufferSize = 8192, .threads = 1});
  {
    DigestJob dropped = stage.Open(path, 200000);
    Writer writer(path, first);
    writer.Write(&dropped, 0, 30000, 1000);  // a partly filled buffer stays held
    EXPECT_FALSE(dropped.Done());
  }  // cancelled here, as a restart or a cancel drops a file's record
  WaitFor([&] { return stage.FreeBuffers() == stage.PoolBuffers(); });
  EXPECT_EQ(stage.Backlog(), 0) << "a dropped job leaves no work behind";

  // The same file fetched afresh with other bytes: only they count.
  DigestJob job = stage.Open(path, 200000);
  Writer writer(path, second);
  writer.Write(&job, 0, 200000, 7000);
  job.Flush();
  WaitFor([&] { return job.Done(); });
  EXPECT_EQ(job.Result().md5, util::Md5OfBytes(second));

  // A file that vanishes before its digest read it back, or is replaced by a FIFO or a link:
  // not ok, never a digest, and no thread waits on a FIFO for a writer.
  ASSERT_EQ(::mkfifo((temp / "fifo.bin").c_str(), 0644), 0);
  ASSERT_EQ(::symlink(path.c_str(), (temp / "link.bin").c_str()), 0);
  for (const char* name : {"gone.bin", "fifo.bin", "link.bin"}) {
    DigestJob lost = stage.Open(temp / name, 5000);
    lost.Advance(5000);
    WaitFor([&] { return lost.Done(); });
    EXPECT_FALSE(lost.Result().ok) << name;
    EXPECT_EQ(lost.Result().md5, "") << name;
  }
  EXPECT_EQ(stage.Backlog(), 0);
}

}  // namespace
