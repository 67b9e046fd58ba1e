// The index's comment list entry by entry, made as the module makes it
// (write_comment_entry, case_prefix.h). The index pass counts the list with
// it and the second pass writes it; both take each entry's length from the
// core's comment_entry_chars, so the two cannot disagree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "case_prefix.h"

class comment_entries {
 public:
  // The next entry: that of case_number, whose comment is given.
  std::string next(std::uint32_t case_number, const char* comment);
  // The length the next entry would have, without making it.
  std::size_t count(std::uint32_t case_number, const char* comment);

 private:
  case_prefix prefix_;
  bool first_ = true;
};
