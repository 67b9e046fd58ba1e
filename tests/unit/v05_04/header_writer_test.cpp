// Release V05-04 writes no version-3 header.
#include "../both/header_writer_helpers.h"

using namespace header_writer_test;

TEST(HeaderWriter, VersionThreeWritesNothing) {
  file_stream s = new_stream();
  write_qvr_details(s.get(), record_of(described(2)), 3, build_release);
  EXPECT_EQ(contents(s.get()), "");
}
