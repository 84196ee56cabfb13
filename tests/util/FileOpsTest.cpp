/*
 * Runs the file helpers against a real temporary folder and checks both what they return and what
 * is left on disk. Every test gets a fixture object, and with it a folder, of its own, lays out
 * files, links or a FIFO there, then calls the helper under test. Missing paths, links and special
 * files are covered beside the plain cases.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "support/ChildProcess.h"
#include "support/TempFolder.h"
#include "util/FileOps.h"

namespace {

using namespace std::chrono_literals;
using testing_support::ReadText;
using testing_support::TempFolder;
using testing_support::WriteText;

class FileOpsTest : public ::testing::Test {
 protected:
  // Parent folders come first because the write needs them. Joining with temp puts a '/' in the
  // path, so rfind finds one even for a bare name.
  void Make(const std::string& relative, const std::string& text = "x") {
    const std::string path = temp / relative;
    util::CreateFolderTree(path.substr(0, path.rfind('/')));
    WriteText(path, text);
  }
  TempFolder temp;
};

TEST_F(FileOpsTest, ListFilesRecursiveSkipsExcludedNamesAtEveryDepth) {
  Make("b.txt");
  Make("a.txt");
  Make("cef/skip.txt");
  Make("sub/c.txt");
  Make("sub/cef/skip.txt");
  Make("sub/deeper/d.txt");
  std::vector<std::string> files{"already"};
  // Results are appended in sorted order: four files found plus the "already" entry give 5.
  const auto count = util::ListFilesRecursive(temp.path(), files, {"cef"});
  const std::string root = temp.path() + "/";
  EXPECT_EQ(count, 5);
  EXPECT_EQ(files, (std::vector<std::string>{"already", root + "a.txt", root + "b.txt",
                                             root + "sub/c.txt", root + "sub/deeper/d.txt"}));
  EXPECT_EQ(util::ListFilesRecursive(temp / "missing", files, {}), -1);
}

TEST_F(FileOpsTest, ListSubfoldersGivesNamesInOrder) {
  Make("z/f");
  Make("a/f");
  Make("file");
  std::vector<std::string> names{"stale"};
  // Unlike the recursive listing, this one replaces what the list held, and the plain file is not
  // counted.
  EXPECT_EQ(util::ListSubfolders(temp.path(), names), 2);
  EXPECT_EQ(names, (std::vector<std::string>{"a", "z"}));
  EXPECT_EQ(util::ListSubfolders(temp / "missing", names), -1);
}

TEST_F(FileOpsTest, DeleteFolderTreeRemovesReadOnlyFilesAndNestedFolders) {
  Make("tree/a/b/c.txt");
  Make("tree/ro.txt");
  ::chmod((temp / "tree/ro.txt").c_str(), 0444);
  util::DeleteFolderTree(temp / "tree");
  EXPECT_FALSE(util::IsFolder(temp / "tree"));
}

TEST_F(FileOpsTest, DeleteFolderTreeDoesNotFollowLinks) {
  Make("outside/keep.txt");
  Make("tree/x");
  // The link leads to a folder outside the tree, so a delete that descended through it would take
  // keep.txt along.
  ASSERT_EQ(::symlink((temp / "outside").c_str(), (temp / "tree/link").c_str()), 0);
  util::DeleteFolderTree(temp / "tree");
  EXPECT_FALSE(util::IsFolder(temp / "tree"));
  EXPECT_EQ(ReadText(temp / "outside/keep.txt"), "x");
}

TEST_F(FileOpsTest, WholeFileRoundTripAndFailures) {
  // The explicit length keeps the embedded NUL; without it the string would end after "a".
  const std::string bytes("a\0b\r\n", 5);
  ASSERT_TRUE(util::WriteWholeFile(temp / "f.bin", bytes));
  std::string read;
  ASSERT_TRUE(util::ReadWholeFile(temp / "f.bin", read));
  EXPECT_EQ(read, bytes);
  ASSERT_TRUE(util::WriteWholeFile(temp / "f.bin", "z"));
  ASSERT_TRUE(util::ReadWholeFile(temp / "f.bin", read));
  EXPECT_EQ(read, "z");  // truncated, not overlaid
  EXPECT_FALSE(util::ReadWholeFile(temp / "missing", read));
  // A folder can be opened for reading on Linux, so it must be refused as well as a missing path.
  EXPECT_FALSE(util::ReadWholeFile(temp.path(), read));
  EXPECT_FALSE(util::WriteWholeFile(temp / "no/such/folder/f", "x"));
  EXPECT_FALSE(util::CreateFolderTree(""));
}

TEST_F(FileOpsTest, CopyFileOverReplacesAndKeepsExecutableBits) {
  Make("src", "new content");
  Make("dst", "old");
  ::chmod((temp / "src").c_str(), 0644);
  // The extra bits are added to the file's mode: 0644 | 0111 = 0755.
  ASSERT_TRUE(util::CopyFileOver(temp / "src", temp / "dst", 0111));
  EXPECT_EQ(ReadText(temp / "dst"), "new content");
  struct stat st {};
  ::stat((temp / "dst").c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  // A failed copy must leave the existing target as it was.
  EXPECT_FALSE(util::CopyFileOver(temp / "missing", temp / "dst"));
  EXPECT_EQ(ReadText(temp / "dst"), "new content");
  std::vector<std::string> names;
  util::ListFilesRecursive(temp.path(), names, {});
  EXPECT_EQ(names.size(), 2u) << "no temporary file is left behind";
}

TEST_F(FileOpsTest, DiskSpaceOfAFolderStillToBeCreated) {
  // No part of this path below temp exists yet, and the query must still succeed.
  const auto space = util::GetDiskSpace(temp / "not/yet/there");
  ASSERT_TRUE(space.ok);
  EXPECT_GT(space.totalBytes, 0u);
  EXPECT_LE(space.freeBytes, space.totalBytes);
  EXPECT_TRUE(util::GetDiskSpace("relative/path").ok);
}

TEST_F(FileOpsTest, WritesReplaceALinkPlantedAtTheirNameAndNeverFollowIt) {
  Make("outside.txt", "keep");
  ASSERT_EQ(::symlink((temp / "outside.txt").c_str(), (temp / "whole").c_str()), 0);
  ASSERT_EQ(::symlink((temp / "outside.txt").c_str(), (temp / "atomic").c_str()), 0);
  EXPECT_FALSE(util::WriteWholeFile(temp / "whole", "new")) << "refused, not followed";
  EXPECT_TRUE(util::WriteFileAtomically(temp / "atomic", "new"));
  // Both links led to this file, so its old text shows that neither write went through; the atomic
  // one put a new file in the link's place.
  EXPECT_EQ(ReadText(temp / "outside.txt"), "keep");
  EXPECT_TRUE(util::IsFile(temp / "atomic"));
  EXPECT_EQ(ReadText(temp / "atomic"), "new");
}

TEST_F(FileOpsTest, ReadsAndCopiesNeverWaitOnAFifo) {
  ASSERT_EQ(::mkfifo((temp / "fifo").c_str(), 0644), 0);
  // Shared with the detached thread, which may outlive this test body if it hangs. 0 means still
  // running, 1 that both calls refused, 2 that at least one succeeded.
  auto done = std::make_shared<std::atomic<int>>(0);
  const std::string fifo = temp / "fifo";
  const std::string target = temp / "copy";
  // On a thread of its own, so a hang fails the test instead of blocking it.
  std::thread([done, fifo, target] {
    std::string bytes;
    const bool read = util::ReadWholeFile(fifo, bytes);
    const bool copied = util::CopyFileOver(fifo, target);
    *done = read || copied ? 2 : 1;
  }).detach();
  EXPECT_TRUE(testing_support::WaitFor([&] { return done->load() != 0; }, 3s));
  EXPECT_EQ(done->load(), 1) << "a FIFO is no file to read or copy";
  if (done->load() == 0) {
    // Release the waiting thread before the folder goes.
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0) ::close(writer);
  }
}

}  // namespace
