// Shared by the decoding tests of both releases and those of V05-05 alone:
// a recall of one case and the check of output 1.
#pragma once

#include <cstdint>
#include <vector>

#include "test_helpers.h"

namespace decode_test {

using host_test::call_result;
using host_test::number;
using host_test::run;
using host_test::text;
using host_test::value;

// Recalls case `wanted` of `file` with one output.
inline call_result recall(const fixture::bytes& file, int wanted = 1) {
  fixture::temp_file f(file);
  return run(1, {text(f.path()), number(wanted)});
}

inline fixture::native_header header(std::int32_t format, std::int32_t nchan, std::int32_t length) {
  fixture::native_header h;
  h.format = format;
  h.nchan = nchan;
  h.length = length;
  return h;
}

inline void expect_recalled(const call_result& r, const std::vector<std::size_t>& dims,
                            const std::vector<double>& values) {
  ASSERT_TRUE(r.ok()) << *r.error;
  const value& x = r.out(0);
  EXPECT_FALSE(x.is_text);
  EXPECT_EQ(x.dims, dims);
  EXPECT_EQ(x.real, values);
}

}  // namespace decode_test
