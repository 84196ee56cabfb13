#include <gtest/gtest.h>

#include "util/Diagnostics.h"

namespace {

TEST(DiagnosticsTest, ExcerptsAreShortAndInert) {
  struct Case {
    std::string text;
    std::size_t limit;
    std::string expected;
  } cases[] = {
      {"plain reason", 512, "plain reason"},
      {"line\nbreak\r\x1b[2Jesc\x7f", 512, "line break  [2Jesc "},
      {std::string(600, 'x'), 512, std::string(512, 'x') + "..."},
      // Never half a character: the cut steps back to the start of the two-byte "é".
      {"ab\xC3\xA9", 3, "ab..."},
      {"", 512, ""},
      // C1 controls in UTF-8 (CSI, NEL) act on terminals too; other two-byte letters stay.
      {"a\xC2\x9B"
       "2Jb\xC2\x85\xC2\xA0\xC3\xA9",
       512, "a 2Jb \xC2\xA0\xC3\xA9"},
  };
  for (const Case& c : cases) EXPECT_EQ(util::SafeExcerpt(c.text, c.limit), c.expected) << c.text;
}

}  // namespace
