// Shared by the listing tests of both releases: small cases and a call that
// lists a file and returns what the console showed.
#pragma once

#include <string>
#include <vector>

#include "test_helpers.h"

namespace host_test {

inline fixture::native_header v2_case(std::int32_t nchan, std::int32_t length, std::string comment) {
  fixture::native_header h;
  h.format = 1;
  h.nchan = nchan;
  h.length = length;
  h.comment = std::move(comment);
  return h;
}

inline fixture::bytes file_of(const std::vector<fixture::native_header>& cases) {
  fixture::bytes b;
  for (const auto& h : cases) b.append(fixture::native_case_zeros(h));
  return b;
}

// Lists a file with the given option ("" for none) and returns the console.
inline std::string listing(const fixture::bytes& file, const std::string& option, double expected_cases) {
  fixture::temp_file f(file);
  const call_result r = option.empty() ? run(1, {text(f.path())}) : run(1, {text(f.path()), text(option)});
  EXPECT_TRUE(r.ok()) << *r.error;
  if (!r.ok()) return "";
  EXPECT_EQ(r.out(0).real, std::vector<double>{expected_cases});
  EXPECT_EQ(r.standard_output, "");
  return r.console;
}

}  // namespace host_test
