// The cases a run converts: every case of the file, or the list given with
// --cases ("1,4-7").
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct case_range {
  std::uint32_t first;
  std::uint32_t last;  // inclusive
};

class case_selection {
 public:
  // Every case.
  case_selection() = default;

  // Parses a list of case numbers and ranges, each N or N-M with 1 <= N <= M,
  // separated by commas. On failure gives false and says why in `error`;
  // the selection is left as it was.
  bool parse(const std::string& text, std::string& error);

  bool contains(std::uint32_t case_number) const;

  // The wanted cases beyond the last of a file of `count` cases, as ranges
  // in increasing order, none overlapping (empty when every case is wanted).
  std::vector<case_range> beyond(std::uint32_t count) const;

 private:
  bool every_ = true;
  std::vector<case_range> ranges_;  // sorted, merged
};
