// Cases written on VMS systems, shared by the tests of both releases and
// those of V05-05 alone: VMS cases of given runs, and files that mix them
// with native cases in every order.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "test_helpers.h"

namespace vms_test {

using host_test::call_result;
using host_test::number;
using host_test::run;
using host_test::text;

// The VMS comment as the record keeps it: the 80-byte field, blank padded,
// less its last byte.
inline std::string kept_comment(const std::string& c) {
  std::string s = c.substr(0, 79);
  s.resize(79, ' ');
  return s;
}

// A VMS case whose runs hold the given samples (one vector per channel).
inline fixture::bytes vms_case_i16(const std::vector<std::vector<std::int16_t>>& runs, const std::string& comment,
                                   char filler = '\x7F') {
  fixture::vms_header v;
  v.nchan = static_cast<std::int32_t>(runs.size());
  v.length = static_cast<std::int32_t>(runs.front().size());
  v.format = 2;
  v.comment = comment;
  fixture::bytes b = fixture::encode(v);
  for (const auto& r : runs) b.append(fixture::vms_run(fixture::i16_samples(r), filler));
  return b;
}

// A kind of case for a file of mixed cases.
struct kind {
  std::string comment;  // as the comment list shows it
  fixture::bytes bytes;
  std::vector<double> samples;
};

// VMS cases of formats 2 and 4 and a native BITMAP case.
inline std::vector<kind> kinds_of_both_releases() {
  std::vector<kind> kinds;
  {
    const std::vector<std::int16_t> a = {1, 2, 3}, b = {-1, -2, -3};
    kinds.push_back({kept_comment("vms 2"), vms_case_i16({a, b}, "vms 2"), {1, 2, 3, -1, -2, -3}});
  }
  {
    fixture::vms_header v;
    v.length = 2;
    v.format = 4;
    v.comment = "vms 4";
    kinds.push_back({kept_comment("vms 4"),
                     fixture::encode(v).append(fixture::vms_run(fixture::f32_samples({0.5f, -0.25f}))),
                     {0.5, -0.25}});
  }
  {
    fixture::native_header h;
    h.nchan = 2;
    h.length = 2;
    h.format = -1;
    h.comment = "native 2";
    kinds.push_back({"native 2", fixture::native_case(h, fixture::bytes().u8(0x09)), {1, 0, 0, 1}});
  }
  return kinds;
}

// Files of the kinds in every order, and each kind twice in a row: the index
// counts and lists every case, and each case recalls its own samples.
inline void expect_every_order_read(const std::vector<kind>& kinds) {
  std::vector<std::vector<std::size_t>> orders;
  std::vector<std::size_t> order(kinds.size());
  for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
  do orders.push_back(order);
  while (std::next_permutation(order.begin(), order.end()));
  for (std::size_t k = 0; k < kinds.size(); ++k) orders.push_back({k, k, (k + 1) % kinds.size(), k});

  for (const auto& o : orders) {
    std::string trace;
    fixture::bytes file;
    std::string list;
    for (std::size_t i = 0; i < o.size(); ++i) {
      trace += kinds[o[i]].comment.substr(0, 8) + "; ";
      file.append(kinds[o[i]].bytes);
      list += (i == 0 ? "" : "|") + std::string(i + 1 < 10 ? "  " : " ") + std::to_string(i + 1) + ": " +
              kinds[o[i]].comment;
    }
    SCOPED_TRACE(trace);
    fixture::temp_file f(file);
    const call_result index = run(2, {text(f.path()), text("q")});
    ASSERT_TRUE(index.ok()) << *index.error;
    EXPECT_EQ(index.out(0).real, std::vector<double>{static_cast<double>(o.size())});
    EXPECT_EQ(index.out(1).text, list);
    EXPECT_EQ(index.standard_output, "");
    for (std::size_t i = 0; i < o.size(); ++i) {
      SCOPED_TRACE(i + 1);
      const call_result r = run(2, {text(f.path()), number(static_cast<double>(i + 1))});
      ASSERT_TRUE(r.ok()) << *r.error;
      EXPECT_EQ(r.out(0).real, kinds[o[i]].samples);
      EXPECT_EQ(r.out(1).text, kinds[o[i]].comment);
      EXPECT_EQ(r.console, "");
    }
  }
}

}  // namespace vms_test
