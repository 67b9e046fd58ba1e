// The "%3i: " that begins a case's entry in the comment list: the number
// right-aligned in three columns (wider from four digits on), a colon and a
// blank. An index numbers its cases one after another, so the text is kept
// and counted up a digit at a time; formatting every number afresh costs
// more than all the rest of an entry.
#pragma once

#include <cstddef>
#include <cstdint>

class case_prefix {
 public:
  static constexpr std::size_t most_chars = 12;  // "4294967295: "

  // The prefix of case n, written to out; returns its length.
  std::size_t write(std::uint32_t n, char* out);

 private:
  void set(std::uint32_t n);
  bool count_up();  // false where the next number is a digit longer than the text (999 to 1000)

  char text_[most_chars] = {};
  std::size_t length_ = 0;  // 0 before the first number
  std::uint32_t number_ = 0;
};
