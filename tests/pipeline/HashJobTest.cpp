// The check's job: digests in the order of the paths, unreadable files given up on, and a job
// stopped half-way that concludes nothing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "pipeline/HashJob.h"
#include "support/ChildProcess.h"
#include "support/TempFolder.h"
#include "util/FileOps.h"
#include "util/Md5.h"

namespace {

using namespace std::chrono_literals;

TEST(HashJobTest, DigestsInThePathsOrderAndUnreadableFilesGivenUp) {
  testing_support::TempFolder folder;
  std::vector<std::string> paths;
  for (int i = 0; i < 20; ++i) {
    paths.push_back(folder / ("f" + std::to_string(i)));
    ASSERT_TRUE(
        util::WriteWholeFile(paths.back(), std::string(static_cast<std::size_t>(i) * 999, 'x')));
  }
  paths.insert(paths.begin() + 5, folder / "missing");
  util::CreateFolderTree(folder / "folder");
  paths.push_back(folder / "folder");
  pipeline::HashJob job(paths);
  ASSERT_TRUE(testing_support::WaitFor([&] { return job.Done(); }, 30s));
  ASSERT_TRUE(job.Complete());
  EXPECT_EQ(job.Share(), 1.0f);
  ASSERT_EQ(job.Results().size(), paths.size());
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const util::Md5Result expected = util::Md5OfFile(paths[i]);
    EXPECT_EQ(job.Results()[i].ok, expected.ok) << paths[i];
    EXPECT_EQ(job.Results()[i].md5, expected.md5) << paths[i];
    EXPECT_EQ(job.Results()[i].count, expected.count) << paths[i];
  }
  EXPECT_FALSE(job.Results()[5].ok);
  EXPECT_FALSE(job.Results().back().ok);
}

// A stopped job ends within a block of the file it reads, and is not complete: what it did
// read is never taken for the files' digests.
TEST(HashJobTest, AStoppedJobEndsSoonAndConcludesNothing) {
  testing_support::TempFolder folder;
  const std::string huge = folder / "huge";
  ASSERT_TRUE(util::WriteWholeFile(huge, ""));
  ASSERT_EQ(::truncate(huge.c_str(), off_t{8} << 30), 0);  // sparse: no disk space
  pipeline::HashJob job({huge, folder / "never"});
  ASSERT_TRUE(
      testing_support::WaitFor([&] { return job.Share() > 0.001f; }, 30s));  // into the large file
  job.Stop();
  ASSERT_TRUE(testing_support::WaitFor([&] { return job.Done(); }, 10s));
  EXPECT_FALSE(job.Complete());
  EXPECT_LT(job.Share(), 1.0f);
}

}  // namespace
