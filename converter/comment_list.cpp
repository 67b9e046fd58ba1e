#include "comment_list.h"

#include <cstring>

namespace {

// "%3i: " of a case number, which is never negative: the digits right-aligned
// in three columns (wider for numbers of four or more digits), a colon and a
// blank. Written out by hand: a formatted print per case costs more than all
// the rest of the entry.
std::size_t format_prefix(std::uint32_t n, char* out) {
  char digits[10];
  std::size_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0);
  std::size_t at = 0;
  for (std::size_t pad = count; pad < 3; ++pad) out[at++] = ' ';
  while (count > 0) out[at++] = digits[--count];
  out[at++] = ':';
  out[at++] = ' ';
  return at;
}

}  // namespace

void comment_list::add(qvr_file& file, std::uint32_t case_number, const char* comment) {
  char prefix[16];
  const std::size_t prefix_chars = format_prefix(case_number, prefix);
  const std::size_t comment_chars = std::strlen(comment);
  const bool first = text_ == nullptr;
  const std::size_t at = first ? 0 : size_;  // the old terminator's place becomes '|'
  const std::size_t needed = at + prefix_chars + comment_chars + 1;
  if (needed > capacity_) {
    std::size_t grown = capacity_ < 4096 ? 4096 : capacity_;
    while (grown < needed) grown *= 2;
    text_ = with_file_closed(file, [&] {
      return static_cast<char*>(first ? mxCalloc(grown, 1) : mxRealloc(text_, grown));
    });
    capacity_ = grown;
  }
  if (!first) text_[size_ - 1] = '|';
  std::memcpy(text_ + at, prefix, prefix_chars);
  std::memcpy(text_ + at + prefix_chars, comment, comment_chars + 1);
  size_ = needed;
}

mxArray* comment_list::release_as_output() {
  mxArray* out = mxCreateString(text_ != nullptr ? text_ : "");
  if (text_ != nullptr) mxFree(text_);
  text_ = nullptr;
  size_ = capacity_ = 0;
  return out;
}
