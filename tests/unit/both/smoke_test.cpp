/*
 * Builds a file of two zero-filled native cases and checks that an index call counts both and
 * lists their comments in file order.
 */
#include "test_helpers.h"

using namespace host_test;

TEST(Smoke, IndexOfTwoCases) {
  fixture::native_header h;
  h.nchan = 2;
  h.length = 3;
  h.comment = "run a";
  fixture::bytes file = fixture::native_case_zeros(h);
  h.comment = "run b";
  file.append(fixture::native_case_zeros(h));
  fixture::temp_file f(file);

  const call_result r = run(2, {text(f.path())});
  ASSERT_TRUE(r.ok()) << *r.error;
  EXPECT_EQ(r.out(0).real, std::vector<double>{2.0});
  EXPECT_EQ(r.out(1).text, "  1: run a|  2: run b");
}
