#include "comment_list.h"

#include <cstring>

#include "file_io.h"
#include "output_array.h"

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

constexpr std::size_t smallest_block = 4096;

// Room for the whole list, estimated when its first entry comes: that entry
// for every case the file holds at the first case's rate. The list never
// outgrows the file (an entry is shorter than its case's header), and the
// estimate is held to a bound, so that a first case unlike the rest
// reserves little. Only address space is reserved: a page is first touched
// when the list reaches it. On a 32-bit host address space is scarce, and
// the list grows from the smallest block.
std::size_t first_block_for(const qvr_file& file, std::size_t first_entry) {
  constexpr std::size_t most_reserved = std::size_t{256} << 20;
  if (sizeof(std::size_t) < 8 || !file.identity.known) return smallest_block;
  const std::int64_t position = current_position(file.stream);  // just after the first header
  if (position <= 0 || file.identity.size <= position) return smallest_block;
  const double estimate = 1.25 * static_cast<double>(first_entry) * static_cast<double>(file.identity.size) /
                          static_cast<double>(position);
  double bound = static_cast<double>(file.identity.size) + 1;
  if (bound > static_cast<double>(most_reserved)) bound = static_cast<double>(most_reserved);
  const double chosen = estimate < bound ? estimate : bound;
  return chosen > static_cast<double>(smallest_block) ? static_cast<std::size_t>(chosen) : smallest_block;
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
    std::size_t grown = first ? first_block_for(file, needed) : capacity_;
    while (grown < needed) grown *= 2;
    // A host's mxCalloc may write every byte it hands out, while mxRealloc
    // leaves the new part as it is: a large first block is taken in two
    // steps, so that its pages are touched only as the list fills them.
    text_ = with_file_closed(file, [&] {
      char* block = first ? static_cast<char*>(mxCalloc(smallest_block, 1)) : text_;
      return grown > smallest_block || !first ? static_cast<char*>(mxRealloc(block, grown)) : block;
    });
    capacity_ = grown;
    advise_bulk_buffer(text_, capacity_);
  }
  if (!first) text_[size_ - 1] = '|';
  std::memcpy(text_ + at, prefix, prefix_chars);
  std::memcpy(text_ + at + prefix_chars, comment, comment_chars + 1);
  size_ = needed;
}

mxArray* comment_list::release_as_output() {
  mxArray* out = text_ != nullptr ? create_text_output(text_, size_ - 1) : mxCreateString("");
  if (text_ != nullptr) mxFree(text_);
  text_ = nullptr;
  size_ = capacity_ = 0;
  return out;
}
