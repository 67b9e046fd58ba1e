// Shared helpers for the host tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "build_release.h"
#include "bytes_walk.h"
#include "expected_texts.h"
#include "qvr_details.h"
#include "qvr_fixture.h"
#include "standin_host.h"

namespace host_test {

using standin::call_quivload;
using standin::call_result;
using standin::value;

inline value text(const std::string& s) { return value::make_text(s); }
inline value number(double v) { return value::make_scalar(v); }

// The host every test calls through: its new arrays hold a pattern instead
// of zeros, as memory no one wrote would, so that an output element the
// module never wrote shows.
inline standin::call_options test_options() {
  standin::call_options options;
  options.fill_new_arrays_with_pattern = true;
  return options;
}

// Every call, ending well or in an error, must leave no descriptor open and
// must not misuse the host; what it returns holds no unwritten element.
inline void expect_clean(const call_result& r) {
  EXPECT_EQ(r.descriptors_leaked, 0);
  EXPECT_TRUE(r.faults.empty()) << r.faults.front();
  if (r.ok()) {
    EXPECT_EQ(r.blocks_left, 0u) << "a successful call left memory allocated";
  }
  for (const auto& out : r.outputs) {
    if (out) {
      EXPECT_FALSE(standin::holds_uninitialised(*out)) << "an output element was never written";
    }
  }
}

inline call_result run(int nlhs, const std::vector<value>& inputs) {
  call_result r = call_quivload(nlhs, inputs, test_options());
  expect_clean(r);
  return r;
}

constexpr bool v05_05 = build_release == qvr_release::v05_05;

// What the release of this build shows its user.
inline constexpr const expected::user_texts& texts = v05_05 ? expected::v05_05_texts : expected::v05_04_texts;

// Bytes to read headers from, one after another, as a walk reads them.
using stream = std::unique_ptr<fixture::bytes_walk>;

inline stream stream_of(const fixture::bytes& b) { return std::make_unique<fixture::bytes_walk>(b.str()); }

// The header reader of this build's release, on its own: the next header.
inline header_status read_header(fixture::bytes_walk* walk, qvr_details& details) {
  return read_qvr_details(walk->reader(), details, build_release).status;
}

}  // namespace host_test
