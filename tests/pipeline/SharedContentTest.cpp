// Content that several keys share: the runs found, their order, and what never shares.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pipeline/SharedContent.h"

namespace {

using Runs = std::vector<std::vector<std::string>>;

Runs KeysOf(const std::vector<std::vector<core::VersionMap::value_type>>& runs) {
  Runs keys;
  for (const auto& run : runs) {
    keys.emplace_back();
    for (const auto& [key, entry] : run) keys.back().push_back(key);
  }
  return keys;
}

const std::string kA(32, 'a');
const std::string kB(32, 'b');

// Runs come in the order of their content, each in key order.
TEST(SharedContentTest, RunsOfTheSameContentInKeyOrder) {
  // Keys of two contents interleaved, one content alone, one of another size, and the flat
  // shape's version entry, whose md5 is a version text.
  const core::VersionMap map{{"d/1.bin", {kA, 10}},
                             {"a.bin", {kB, 5}},
                             {"z.bin", {kA, 10}},
                             {"c.bin", {kB, 5}},
                             {"only.bin", {std::string(32, 'c'), 1}},
                             {"big.bin", {kA, 11}},
                             {"version", {"1_0_2", 0}},
                             {"version2", {"1_0_2", 0}}};
  EXPECT_EQ(KeysOf(pipeline::SharedContent(map, pipeline::SameContent::kMd5AndSize)),
            (Runs{{"d/1.bin", "z.bin"}, {"a.bin", "c.bin"}}));
  EXPECT_EQ(KeysOf(pipeline::SharedContent(map, pipeline::SameContent::kMd5)),
            (Runs{{"big.bin", "d/1.bin", "z.bin"}, {"a.bin", "c.bin"}}));
  const auto runs = pipeline::SharedContent(map, pipeline::SameContent::kMd5AndSize);
  EXPECT_EQ(runs.back().front().second, (core::FileEntry{kB, 5}));
}

TEST(SharedContentTest, NothingSharedGivesNoRuns) {
  EXPECT_TRUE(pipeline::SharedContent(core::VersionMap{}, pipeline::SameContent::kMd5).empty());
  const core::VersionMap map{{"a", {kA, 1}}, {"b", {kB, 1}}};
  EXPECT_TRUE(pipeline::SharedContent(map, pipeline::SameContent::kMd5AndSize).empty());
}

}  // namespace
