// The help screen: the 21 texts of this release, whatever the number of
// outputs, and nothing assigned.
#include "test_helpers.h"

using namespace host_test;

TEST(HelpScreen, ExactlyTheTwentyOneTextsOfThisReleaseAndNoOutput) {
  std::string expected;
  for (const char* line : texts.help) expected += line;
  for (int nlhs : {0, 1, 7}) {
    SCOPED_TRACE(nlhs);
    const call_result r = run(nlhs, {});
    ASSERT_TRUE(r.ok()) << *r.error;
    EXPECT_EQ(r.console, expected);
    EXPECT_EQ(r.standard_output, "");
    for (const auto& o : r.outputs) EXPECT_FALSE(o.has_value());
  }
}
