// The table in format_edges.txt: one channel's stored bytes at the edges of
// its format and the doubles they decode to, shared with the Octave tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fixture {

struct format_edge {
  std::string what;
  std::int32_t format;
  double min, max;              // the channel's range
  std::string block;            // the data block as stored
  std::vector<double> samples;  // as many as the case holds
};

// Read once; a table that cannot be read whole throws, so that a broken
// table fails the tests instead of leaving them nothing to check.
const std::vector<format_edge>& format_edges();

// A double as %a writes it, any NaN as "nan": texts that compare equal hold
// the same double bit for bit, signed zero included.
std::string exact_text(double v);

template <class Doubles>
std::vector<std::string> exactly(const Doubles& values) {
  std::vector<std::string> out;
  for (double v : values) out.push_back(exact_text(v));
  return out;
}

}  // namespace fixture
