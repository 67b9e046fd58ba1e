// The help screen: the 21 texts, which differ between the releases only in
// the release label and the wording of the index-mode output line.
#include "expected_texts.h"
#include "test_helpers.h"

using namespace host_test;

TEST(HelpScreen, ExactlyTheTwentyOneTextsOfThisReleaseAndNoOutput) {
  const std::string expected = std::string() +
      expected::release_text("\nquivload V05-05 ZXQ\n", "\nquivload V05-04 ZXQ\n") +
      "\n convert QUIVAR files to MATLAB format\n" +
      "\n  Usage:  [ x c i dn cn ds]= quivload(file, case/option)" +
      "\n\n outputs are: \n" +
      "\t x - data\n" +
      "\t c - comment\n" +
      "\t i - increment\n" +
      "\t dn - domain name\n" +
      "\t cn - channel name\n" +
      "\t ds - domain start\n" +
      "\n inputs are: \n" +
      "\t file - names of quivar file\n" +
      "\t case - case to recall\n" +
      "\t option - display option\n" +
      "\n Calling quivload with no parameters gives a help message\n" +
      "\n\n If quivload is called without specifying a case number,\n" +
      " an index is displayed on the screen and the outputs are: \n" +
      expected::release_text("\n\t x - number of cases in the file \n",
                             "\n\t x - number of cases inthe file \n") +
      "\t c - concatenated comments from all cases \n" +
      "\t If option  = v a verbose index is displayed\n" +
      "\t If option  = q the index is not displayed\n";
  for (int nlhs : {0, 1, 7}) {
    SCOPED_TRACE(nlhs);
    const call_result r = run(nlhs, {});
    ASSERT_TRUE(r.ok()) << *r.error;
    EXPECT_EQ(r.console, expected);
    EXPECT_EQ(r.standard_output, "");
    for (const auto& o : r.outputs) EXPECT_FALSE(o.has_value());
  }
}
