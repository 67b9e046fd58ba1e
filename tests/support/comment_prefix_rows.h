// The prefixes of comment-list entries, number after number, that every
// front end must write alike: counted up from one case to the next, written
// afresh where the numbers do not follow on, up to the largest case number.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct comment_prefix_row {
  const char* what;
  std::vector<std::uint32_t> numbers;
  std::vector<std::string> prefixes;
};

inline const std::vector<comment_prefix_row>& comment_prefix_rows() {
  static const std::vector<comment_prefix_row> rows = {
      {"from one", {1, 2, 3}, {"  1: ", "  2: ", "  3: "}},
      {"into two digits", {8, 9, 10, 11}, {"  8: ", "  9: ", " 10: ", " 11: "}},
      {"into three digits", {98, 99, 100, 101}, {" 98: ", " 99: ", "100: ", "101: "}},
      {"beyond three columns", {999, 1000, 1001}, {"999: ", "1000: ", "1001: "}},
      {"into five digits", {9999, 10000}, {"9999: ", "10000: "}},
      {"a carry through zeros", {1099, 1100, 1999, 2000}, {"1099: ", "1100: ", "1999: ", "2000: "}},
      {"the largest number, then round to zero",
       {4294967294u, 4294967295u, 0, 1},
       {"4294967294: ", "4294967295: ", "  0: ", "  1: "}},
      {"the largest number alone", {4294967295u}, {"4294967295: "}},
      {"numbers that do not follow on", {5, 3, 4, 120, 7}, {"  5: ", "  3: ", "  4: ", "120: ", "  7: "}},
  };
  return rows;
}
