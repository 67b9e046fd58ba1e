// Native data blocks, shared by the tests of both releases and those of
// V05-05 alone (version 3): a block between two cases and the checks that
// the scan passes it exactly, or reads it, or finds nothing in it to read.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "test_helpers.h"

namespace case_data_test {

using host_test::call_result;
using host_test::number;
using host_test::run;
using host_test::text;
using host_test::texts;

inline fixture::native_header header(std::int32_t version, std::int32_t format, std::int32_t nrlzns, std::int32_t nchan,
                                     std::int32_t length, const std::string& comment = "first") {
  fixture::native_header h;
  h.version = version;
  h.ndim = 3;
  h.nrlzns = nrlzns;
  h.nchan = nchan;
  h.length = length;
  h.format = format;
  h.comment = comment;
  return h;
}

// The case that follows the one under test: one sample, 321.
inline fixture::bytes follower() {
  return fixture::native_case(header(2, 2, 1, 1, 1, "next"), fixture::i16_samples({321}));
}

inline void expect_follower_reached(const std::string& path, std::size_t warnings_passing_the_first = 0) {
  const call_result index = run(2, {text(path), text("q")});
  ASSERT_TRUE(index.ok()) << *index.error;
  EXPECT_EQ(index.out(0).real, std::vector<double>{2.0});
  EXPECT_EQ(index.out(1).text, "  1: first|  2: next");
  EXPECT_EQ(index.standard_output, "");

  const call_result r = run(2, {text(path), number(2)});
  ASSERT_TRUE(r.ok()) << *r.error;
  EXPECT_EQ(r.out(0).real, std::vector<double>{321.0});
  EXPECT_EQ(r.out(1).text, "next");
  std::string warnings;
  for (std::size_t k = 0; k < warnings_passing_the_first; ++k) warnings += texts.many_channels;
  EXPECT_EQ(r.console, warnings);
}

// A block of `block_bytes` bytes, all there.
struct block_row {
  const char* what;
  std::int32_t version, format, nrlzns, nchan, length;
  std::size_t block_bytes;
};

// The skip passes the block exactly, and a recall reads it whole.
inline void expect_block_passed_and_read(const block_row& c) {
  SCOPED_TRACE(c.what);
  const fixture::native_header h = header(c.version, c.format, c.nrlzns, c.nchan, c.length);
  const fixture::bytes first = fixture::encode(h).fill(c.block_bytes, '\xA5');
  fixture::temp_file f(fixture::bytes(first).append(follower()));
  expect_follower_reached(f.path(), c.nchan > 64 ? 1 : 0);

  // Read, the block is all there: no short-read note.
  fixture::temp_file alone(first);
  const call_result r = run(1, {text(alone.path()), number(1)});
  ASSERT_TRUE(r.ok()) << *r.error;
  EXPECT_EQ(r.console, c.nchan > 64 ? texts.many_channels : "");
  EXPECT_EQ(r.out(0).numel(), static_cast<std::size_t>(c.nrlzns) * c.nchan * c.length);
}

// A case that holds no sample.
struct empty_row {
  const char* what;
  std::int32_t version, nrlzns, nchan, length;
};

// In every format: nothing to read, and the next case reached.
inline void expect_nothing_to_read(const empty_row& c) {
  for (std::int32_t format : {1, 2, 4, -2, -1}) {
    SCOPED_TRACE(std::string(c.what) + ", format " + std::to_string(format));
    fixture::temp_file f(fixture::encode(header(c.version, format, c.nrlzns, c.nchan, c.length)).append(follower()));
    const call_result r = run(1, {text(f.path()), number(1)});
    EXPECT_EQ(r.error, texts.reading_data);
    EXPECT_EQ(r.console, "");
    expect_follower_reached(f.path());
  }
}

// A header, a data block of `block_bytes` that takes no room on the disk,
// and then the follower case.
struct sparse_row {
  const char* what;
  std::int32_t version, format, nrlzns, nchan, length;
  std::int64_t block_bytes;
};

inline void make_sparse(const fixture::temp_file& f, const fixture::bytes& header, std::int64_t block_bytes) {
  const auto end = static_cast<off_t>(static_cast<std::int64_t>(header.size()) + block_bytes);
  ASSERT_EQ(truncate(f.path().c_str(), end), 0);
  std::FILE* out = std::fopen(f.path().c_str(), "ab");
  ASSERT_NE(out, nullptr);
  const fixture::bytes next = follower();
  EXPECT_EQ(std::fwrite(next.str().data(), 1, next.size(), out), next.size());
  std::fclose(out);
}

inline void expect_skipped_whole(const sparse_row& c) {
  SCOPED_TRACE(c.what);
  const fixture::bytes h = fixture::encode(header(c.version, c.format, c.nrlzns, c.nchan, c.length));
  fixture::temp_file f(h);
  make_sparse(f, h, c.block_bytes);
  expect_follower_reached(f.path(), c.nchan > 64 ? 1 : 0);
}

// A block larger than any file.
struct endless_row {
  const char* what;
  std::int32_t version, format, nrlzns, nchan, length;
};

// The skip goes past the end, and the next header read finds no more headers.
inline void expect_no_header_after(const endless_row& c) {
  SCOPED_TRACE(c.what);
  fixture::temp_file f(fixture::encode(header(c.version, c.format, c.nrlzns, c.nchan, c.length)).append(follower()));
  const call_result index = run(2, {text(f.path()), text("q")});
  ASSERT_TRUE(index.ok()) << *index.error;
  EXPECT_EQ(index.out(0).real, std::vector<double>{1.0});
  EXPECT_EQ(index.out(1).text, "  1: first");
  EXPECT_EQ(index.standard_output, "");
}

}  // namespace case_data_test
