#include "comment_list.h"

#include <cstring>

#include "output_array.h"

namespace {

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
  const std::int64_t position = file.reader->position();  // just after the first header
  if (position <= 0 || file.identity.size <= position) return smallest_block;
  const double estimate =
      1.25 * static_cast<double>(first_entry) * static_cast<double>(file.identity.size) / static_cast<double>(position);
  double bound = static_cast<double>(file.identity.size) + 1;
  if (bound > static_cast<double>(most_reserved)) bound = static_cast<double>(most_reserved);
  const double chosen = estimate < bound ? estimate : bound;
  return chosen > static_cast<double>(smallest_block) ? static_cast<std::size_t>(chosen) : smallest_block;
}

}  // namespace

void comment_list::add(qvr_file& file, std::uint32_t case_number, const char* comment) {
  const std::string_view text(comment, std::strlen(comment));
  const bool first = size_ == 0;
  const std::size_t at = first ? 0 : size_ - 1;  // the last entry's terminator, which becomes '|'
  const std::size_t most_needed = at + most_comment_entry_chars(text.size()) + 1;
  if (most_needed > storage_.capacity) {
    std::size_t grown = first ? first_block_for(file, most_needed) : storage_.capacity;
    while (grown < most_needed) grown *= 2;
    with_file_closed(file, [&] { reserve_text_output(storage_, size_, grown); });
  }
  char* out = storage_.text;
  size_ = at + write_comment_entry(prefix_, case_number, text, first, out + at);
  out[size_++] = '\0';
}

mxArray* comment_list::release_as_output() {
  mxArray* out = size_ > 0 ? finish_text_output(storage_, size_ - 1) : mxCreateString("");
  size_ = 0;
  return out;
}
