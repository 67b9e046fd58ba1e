#include "comment_list.h"

#include <cstdio>
#include <cstring>

void comment_list::add(qvr_file& file, std::uint32_t case_number, const char* comment) {
  char prefix[24];
  const std::size_t prefix_chars =
      static_cast<std::size_t>(std::sprintf(prefix, "%3i: ", static_cast<int>(case_number)));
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
