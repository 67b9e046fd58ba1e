/*
 * Makes or measures comment entries in list order; either call uses up first_, so each pass over
 * the list needs an object of its own, started at its first case.
 */
#include "comment_entries.h"

#include <cstring>

std::string comment_entries::next(std::uint32_t case_number, const char* comment) {
  const std::string_view text(comment, std::strlen(comment));
  std::string entry(comment_entry_chars(case_number, text.size(), first_), '\0');
  write_comment_entry(prefix_, case_number, text, first_, entry.data());
  first_ = false;
  return entry;
}

std::size_t comment_entries::count(std::uint32_t case_number, const char* comment) {
  const std::size_t chars = comment_entry_chars(case_number, std::strlen(comment), first_);
  first_ = false;
  return chars;
}
