#include "case_prefix.h"

#include "short_copy.h"

std::size_t case_prefix::write(std::uint32_t n, char* out) {
  const bool next = length_ > 0 && n == number_ + 1 && n > number_;
  if (!next || !count_up()) set(n);
  number_ = n;
  copy_short(out, text_, length_);
  return length_;
}

void case_prefix::set(std::uint32_t n) {
  char digits[10];
  std::size_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0);
  std::size_t at = 0;
  for (std::size_t pad = count; pad < least_digits; ++pad) text_[at++] = ' ';
  while (count > 0) text_[at++] = digits[--count];
  text_[at++] = ':';
  text_[at++] = ' ';
  length_ = at;
}

bool case_prefix::count_up() {
  // Nines turn to zeros from the last digit leftwards; the first other
  // digit goes up one, and a blank of the padding becomes a 1.
  std::size_t at = length_ - 3;
  while (text_[at] == '9') {
    if (at == 0) return false;
    text_[at--] = '0';
  }
  text_[at] = text_[at] == ' ' ? '1' : static_cast<char>(text_[at] + 1);
  return true;
}

std::size_t case_prefix::chars_of(std::uint32_t n) {
  std::size_t digits = 1;
  for (; n >= 10; n /= 10) ++digits;
  return (digits < least_digits ? least_digits : digits) + 2;  // the number, then ": "
}

std::uint64_t case_prefix::chars_of_first(std::uint64_t n) {
  // Prefixes are alike within each band of numbers of one width.
  std::uint64_t chars = 0;
  std::size_t digits = 1;
  for (std::uint64_t band_start = 1; band_start <= n; band_start *= 10, ++digits) {
    const std::uint64_t band_end = band_start * 10 - 1 < n ? band_start * 10 - 1 : n;
    chars += (band_end - band_start + 1) * ((digits < least_digits ? least_digits : digits) + 2);
  }
  return chars;
}

std::size_t write_comment_entry(case_prefix& prefix, std::uint32_t n, std::string_view comment, bool first, char* out) {
  char* at = out;
  if (!first) *at++ = '|';
  at += prefix.write(n, at);
  copy_short(at, comment.data(), comment.size());
  return static_cast<std::size_t>(at - out) + comment.size();
}
