/*
 * Checks from a table that kit::FormatText replaces %s and %ls with the arguments in order, turns
 * %% into a single percent sign and leaves other percent sequences as they are.
 */
#include <gtest/gtest.h>

#include "kit/FormatText.h"

namespace {

struct FormatCase {
  const char* text;
  std::vector<std::string> args;
  const char* expected;
};

class FormatTextTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatTextTest, FillsMarkersSafely) {
  const FormatCase& c = GetParam();
  EXPECT_EQ(kit::FormatText(c.text, c.args), c.expected);
}

// A marker with no argument left becomes empty, as in "a and ", and surplus arguments are ignored.
// In the "%s%s" case the arguments look like markers themselves and must come out unchanged.
INSTANTIATE_TEST_SUITE_P(
    Cases, FormatTextTest,
    ::testing::Values(FormatCase{"Downloading game resources: %ls",
                                 {"1.00G"},
                                 "Downloading game resources: 1.00G"},
                      FormatCase{"Current version: %s", {"1_2_3"}, "Current version: 1_2_3"},
                      FormatCase{"%ls of %s", {"a", "b"}, "a of b"},
                      FormatCase{"%ls and %ls", {"a"}, "a and "},  // too few arguments
                      FormatCase{"%ls", {"a", "b", "c"}, "a"},     // too many
                      FormatCase{"100%% %ls", {"done"}, "100% done"},
                      FormatCase{"%d %n %x %ls", {"a"}, "%d %n %x a"},  // never a printf marker
                      FormatCase{"ends with %", {}, "ends with %"}, FormatCase{"%l", {"a"}, "%l"},
                      FormatCase{"%s%s", {"%s", "%ls"}, "%s%ls"},  // arguments are not rescanned
                      FormatCase{"", {"a"}, ""}));

}  // namespace
