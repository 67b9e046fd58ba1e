// The "%3i: " that begins a case's entry in the comment list: the number
// right-aligned in three columns (wider from four digits on), a colon and a
// blank. An index numbers its cases one after another, so the text is kept
// and counted up a digit at a time; formatting every number afresh costs
// more than all the rest of an entry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

class case_prefix {
 public:
  static constexpr std::size_t least_digits = 3;
  static constexpr std::size_t most_chars = 12;  // "4294967295: "

  // The prefix of case n, written to out; returns its length.
  std::size_t write(std::uint32_t n, char* out);

  // The length of case n's prefix, and of the prefixes of cases 1 to n
  // together.
  static std::size_t chars_of(std::uint32_t n);
  static std::uint64_t chars_of_first(std::uint64_t n);

 private:
  void set(std::uint32_t n);
  bool count_up();  // false where the next number is a digit longer than the text (999 to 1000)

  char text_[most_chars] = {};
  std::size_t length_ = 0;  // 0 before the first number
  std::uint32_t number_ = 0;
};

// One entry of the comment list: a '|' before every entry but the first,
// case n's prefix, then its comment. Written to out, which holds
// comment_entry_chars() bytes for it; returns that length.
std::size_t write_comment_entry(case_prefix& prefix, std::uint32_t n, std::string_view comment, bool first, char* out);

inline std::size_t comment_entry_chars(std::uint32_t n, std::size_t comment_chars, bool first) {
  return (first ? 0 : 1) + case_prefix::chars_of(n) + comment_chars;
}

// What any entry of a comment of `comment_chars` characters can take: room
// enough without counting the case number's digits.
constexpr std::size_t most_comment_entry_chars(std::size_t comment_chars) {
  return 1 + case_prefix::most_chars + comment_chars;
}
