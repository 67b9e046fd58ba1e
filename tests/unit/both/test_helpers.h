// Shared helpers for the host tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvr_fixture.h"
#include "qvr_release.h"
#include "standin_host.h"

namespace host_test {

using standin::call_quivload;
using standin::call_result;
using standin::value;

inline value text(const std::string& s) { return value::make_text(s); }
inline value number(double v) { return value::make_scalar(v); }

// Every call, ending well or in an error, must leave no descriptor open and
// must not misuse the host.
inline void expect_clean(const call_result& r) {
  EXPECT_EQ(r.descriptors_leaked, 0);
  EXPECT_TRUE(r.faults.empty()) << r.faults.front();
  if (r.ok()) {
    EXPECT_EQ(r.blocks_left, 0u) << "a successful call left memory allocated";
  }
}

inline call_result run(int nlhs, const std::vector<value>& inputs) {
  call_result r = call_quivload(nlhs, inputs);
  expect_clean(r);
  return r;
}

constexpr bool v05_05 = build_release == qvr_release::v05_05;

}  // namespace host_test
