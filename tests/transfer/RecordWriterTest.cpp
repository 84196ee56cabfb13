#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "support/TempFolder.h"
#include "transfer/RecordWriter.h"
#include "transfer/ResumeFile.h"
#include "util/FileOps.h"

namespace {

using testing_support::TempFolder;

// Records that queue up behind a slow sync do not each cost a sync of their own: the newest
// record of a file replaces one still waiting, and other files keep their turn.
TEST(RecordWriterTest, ANewerRecordReplacesOneStillWaitingForItsSync) {
  TempFolder temp;
  const std::string a = temp / "a.bin";
  const std::string b = temp / "b.bin";
  ASSERT_TRUE(util::WriteFileAtomically(a, "aaaa"));
  ASSERT_TRUE(util::WriteFileAtomically(b, "bbbb"));
  std::mutex mutex;
  std::condition_variable changed;
  bool release = false;
  int syncs = 0;
  transfer::RecordWriter writer;
  writer.SetSync([&](int) {
    std::unique_lock lock(mutex);
    ++syncs;
    changed.notify_all();
    changed.wait(lock, [&] { return release; });
  });
  writer.Save(a, "first");
  {
    // The first record is being written: the writer waits in its sync.
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return syncs == 1; });
  }
  writer.Save(a, "second");
  writer.Save(b, "only");
  writer.Save(a, "third");
  {
    std::lock_guard lock(mutex);
    release = true;
  }
  changed.notify_all();
  writer.Drain();
  EXPECT_EQ(syncs, 3) << "one sync for the first record of a, one for b, one for a's newest";
  std::string text;
  ASSERT_TRUE(util::ReadWholeFile(transfer::ResumePath(a), text));
  EXPECT_EQ(text, "third");
  ASSERT_TRUE(util::ReadWholeFile(transfer::ResumePath(b), text));
  EXPECT_EQ(text, "only");
  writer.SetSync(nullptr);
}

}  // namespace
