// Writing native case headers: the bytes written, byte for byte, and the
// record they read back into.
#include "header_writer_helpers.h"
#include "test_helpers.h"

using namespace host_test;
using namespace header_writer_test;

TEST(HeaderWriter, WritesTheNativeLayoutByteForByte) { expect_native_layout(2); }

TEST(HeaderWriter, ReadsBackIntoTheSameRecord) { expect_read_back(2); }

TEST(HeaderWriter, OtherVersionsWriteNothing) {
  for (std::int32_t version : {1, 4, 0, -2}) {
    SCOPED_TRACE(version);
    file_stream s = new_stream();
    write_qvr_details(s.get(), record_of(described(2)), version, build_release);
    EXPECT_EQ(contents(s.get()), "");
  }
}
