#include <cstring>

#include "le_bytes.h"
#include "qvr_details.h"

namespace {

constexpr std::int32_t vms_max_channels = 9;  // 88 + 44 * n bytes must fit the block
constexpr std::size_t vms_domain_chars = 8;
constexpr std::size_t vms_name_chars = 16;
constexpr std::size_t vms_comment_bytes = 80;  // the last one gives way to the terminator

// Copies a fixed-width text as stored (padding included) and terminates the
// field after it.
void take_text(const unsigned char* bytes, std::size_t chars, char* field) {
  std::memcpy(field, bytes, chars);
  field[chars] = '\0';
}

}  // namespace

header_result read_vms_qvr_details(const unsigned char* block, std::size_t got, qvr_details& details) {
  if (got < 8) return {header_status::cut_short, 0};
  const std::int32_t n = load_le_i32(block + 4);
  details.nchan = n;
  if (n < 1 || n > vms_max_channels) return {header_status::bad_vms_channel_count, 0};
  // No data can follow a block that the file ends inside: the headers end
  // here, as they do at a native header cut short.
  if (got < vms_header_bytes) return {header_status::cut_short, 0};

  // Per-channel arrays, one entry per channel; only the first channel's entry
  // of each is kept, and every channel's name.
  const std::size_t channels = static_cast<std::size_t>(n);
  details.length = load_le_i32(block + 8);
  if (details.length < 0) return {header_status::negative_count, 0};
  details.format = load_le_i32(block + 8 + 4 * channels);
  take_text(block + 8 + 8 * channels, vms_domain_chars, details.domain_name);
  details.incr = load_le_f32(block + 8 + 16 * channels);
  details.start = load_le_f32(block + 8 + 20 * channels);
  for (std::size_t k = 0; k < channels; ++k)
    take_text(block + 8 + 28 * channels + vms_name_chars * k, vms_name_chars, details.chan_name[k]);
  take_text(block + 8 + 44 * channels, vms_comment_bytes - 1, details.comment);
  header_result read{header_status::read, 0};
  read.bytes = static_cast<std::int64_t>(vms_header_bytes);
  return read;
}
