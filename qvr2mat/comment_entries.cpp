#include "comment_entries.h"

std::string comment_entries::next(std::uint32_t case_number, const char* comment) {
  char prefix[case_prefix::most_chars];
  const std::size_t prefix_chars = prefix_.write(case_number, prefix);
  std::string entry = first_ ? "" : "|";
  first_ = false;
  entry.append(prefix, prefix_chars);
  entry += comment;
  return entry;
}
