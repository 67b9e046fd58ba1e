// The index's comment list entry by entry, made as the module makes it:
// each case's prefix (case_prefix.h) and comment, with a '|' before every
// entry but the first. The index pass counts the list with it and the
// second pass writes it, so the two cannot disagree.
#pragma once

#include <cstdint>
#include <string>

#include "case_prefix.h"

class comment_entries {
 public:
  // The next entry: that of case_number, whose comment is given.
  std::string next(std::uint32_t case_number, const char* comment);

 private:
  case_prefix prefix_;
  bool first_ = true;
};
