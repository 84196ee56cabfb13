/*
 * Checks which names count as the launcher's own, and that leftover temporaries are removed
 * without harming anything else. The second test depends on its order: leftovers and look-alikes
 * must lie in the folder before the first write, and the live temporary is created only after it.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>

#include "support/TempFolder.h"
#include "util/FileOps.h"
#include "util/OwnNames.h"

namespace {

using testing_support::ReadText;
using testing_support::TempFolder;
using testing_support::WriteText;

TEST(OwnNamesTest, ShapesOfTheLaunchersNames) {
  // A temporary is the prefix, exactly sixteen lower-case hex digits and ".tmp", with nothing
  // before or after. The second and third rows have fifteen and seventeen digits.
  const struct {
    const char* name;
    bool temporary;
  } names[] = {
      {".vantora~0123456789abcdef.tmp", true},
      {".vantora~0123456789abcde.tmp", false},
      {".vantora~0123456789abcdef0.tmp", false},
      {".vantora~0123456789ABCDEF.tmp", false},
      {".vantora~0123456789abcdeg.tmp", false},
      {".vantora~0123456789abcdef.tmpl", false},
      {"x.vantora~0123456789abcdef.tmp", false},
      {"version_map.txt.tmp0123456789abcdef", false},
      {"x.tmp", false},
  };
  for (const auto& c : names) EXPECT_EQ(util::IsTemporaryName(c.name), c.temporary) << c.name;
  EXPECT_EQ(util::ResumeRecordName("big.bin"), ".vantora~big.bin.cfg");

  // One path component starting with ".vantora~" is enough, be it a folder or a file, after either
  // kind of slash. The prefix must open the component, and the tilde belongs to it.
  const struct {
    const char* path;
    bool own;
  } keys[] = {
      {".vantora~big.bin.cfg", true}, {"data/.vantora~0123456789abcdef.tmp", true},
      {".vantora~/a", true},          {"data\\.vantora~x", true},
      {"big.bin.cfg", false},         {"data/x.vantora~", false},
      {".vantora/x", false},          {"a/b/.vantor~c", false},
  };
  for (const auto& c : keys) EXPECT_EQ(util::TakesOwnName(c.path), c.own) << c.path;
}

// The leftovers of a killed run go with the first write into their folder; names that only
// look alike, folders of that shape and what a link points to stay. Later writes leave the
// folder alone: a temporary of this process is never taken for a leftover.
TEST(OwnNamesTest, TheFirstWriteIntoAFolderRemovesItsLeftoversOnly) {
  TempFolder temp;
  const std::string outside = temp / "outside.txt";
  WriteText(outside, "not the launcher's");
  const std::string folder = temp / "game";
  util::CreateFolderTree(folder);
  const std::set<std::string> stay = {".vantora~0123456789abcde.tmp", "x.tmp", "notes.tmp1a2b",
                                      ".vantora~big.bin.cfg"};
  for (const auto& name : stay) WriteText(folder + "/" + name, "stays");
  WriteText(folder + "/.vantora~0123456789abcdef.tmp", "left");
  // The link and the folder below both carry valid temporary names, so what they are decides: the
  // link itself goes, the folder stays.
  ASSERT_EQ(::symlink(outside.c_str(), (folder + "/.vantora~00000000000000aa.tmp").c_str()), 0);
  util::CreateFolderTree(folder + "/.vantora~00000000000000bb.tmp");

  // No sweep is called here; the write itself has to trigger it.
  ASSERT_TRUE(util::WriteFileAtomically(folder + "/version_map.txt", "map"));
  for (const auto& name : stay) EXPECT_EQ(ReadText(folder + "/" + name), "stays") << name;
  EXPECT_FALSE(util::IsFile(folder + "/.vantora~0123456789abcdef.tmp"));
  struct stat info {};
  // lstat looks at the link itself, so one left dangling would still be noticed.
  EXPECT_NE(::lstat((folder + "/.vantora~00000000000000aa.tmp").c_str(), &info), 0);
  EXPECT_EQ(ReadText(outside), "not the launcher's");
  EXPECT_TRUE(util::IsFolder(folder + "/.vantora~00000000000000bb.tmp"));
  EXPECT_EQ(ReadText(folder + "/version_map.txt"), "map");

  // Under another text for the same folder too.
  const util::Temporary live = util::CreateTemporary(temp / "game/", 0600);
  ASSERT_GE(live.fd, 0);
  ::close(live.fd);
  // The live file has the very shape of a leftover, so its name alone cannot protect it from a
  // sweep.
  EXPECT_TRUE(util::IsTemporaryName(live.path.substr(live.path.rfind('/') + 1))) << live.path;
  ASSERT_TRUE(util::CopyFileOver(outside, folder + "/copy.txt"));
  // If folders were remembered by their text, "/./game" would count as a new one and the live file
  // would be deleted.
  util::SweepTemporariesOnce(temp.path() + "/./game");
  EXPECT_TRUE(util::IsFile(live.path));
  ::unlink(live.path.c_str());
}

}  // namespace
