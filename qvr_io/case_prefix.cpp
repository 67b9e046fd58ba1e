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
  for (std::size_t pad = count; pad < 3; ++pad) text_[at++] = ' ';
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
