// Writing version-3 headers, which release V05-05 alone writes.
#include "../both/header_writer_helpers.h"

using namespace header_writer_test;

TEST(HeaderWriter, VersionThreeWritesTheNativeLayoutByteForByte) { expect_native_layout(3); }

TEST(HeaderWriter, VersionThreeReadsBackIntoTheSameRecord) { expect_read_back(3); }
