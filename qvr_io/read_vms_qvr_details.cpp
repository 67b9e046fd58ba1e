#include <cstdio>
#include <cstring>

#include "le_bytes.h"
#include "qvr_details.h"

namespace {

constexpr std::size_t vms_block_size = 512;
constexpr std::int32_t vms_max_channels = 9;  // 88 + 44 * n bytes must fit the block
constexpr std::size_t vms_domain_chars = 8;
constexpr std::size_t vms_name_chars = 16;
constexpr std::size_t vms_comment_bytes = 80;  // the last one gives way to the terminator

// The block as read, from its first byte. A block cut short by the end of the
// file is decoded as far as it goes: fields beyond what was read keep what the
// record held, and texts keep their terminators.
struct vms_block {
  unsigned char bytes[vms_block_size];
  std::size_t got;

  bool has(std::size_t offset, std::size_t width) const { return offset + width <= got; }

  void take_i32(std::size_t offset, std::int32_t& out) const {
    if (has(offset, 4)) out = load_le_i32(bytes + offset);
  }
  void take_f32(std::size_t offset, float& out) const {
    if (has(offset, 4)) out = load_le_f32(bytes + offset);
  }
  // Copies the stored characters as they are (padding included) and
  // terminates the field after chars.
  void take_text(std::size_t offset, std::size_t chars, char* field) const {
    if (offset < got) {
      const std::size_t n = got - offset < chars ? got - offset : chars;
      std::memcpy(field, bytes + offset, n);
    }
    field[chars] = '\0';
  }
};

}  // namespace

header_result read_vms_qvr_details(std::FILE* file, qvr_details& details) {
  vms_block block;
  block.got = 4 + std::fread(block.bytes + 4, 1, vms_block_size - 4, file);

  if (!block.has(4, 4)) return {header_status::cut_short, 0};
  const std::int32_t n = load_le_i32(block.bytes + 4);
  details.nchan = n;
  if (n < 1 || n > vms_max_channels) return {header_status::bad_vms_channel_count, 0};

  // Per-channel arrays, one entry per channel; only the first channel's entry
  // of each is kept, and every channel's name.
  const std::size_t channels = static_cast<std::size_t>(n);
  block.take_i32(8, details.length);
  if (details.length < 0) return {header_status::negative_count, 0};
  block.take_i32(8 + 4 * channels, details.format);
  block.take_text(8 + 8 * channels, vms_domain_chars, details.domain_name);
  block.take_f32(8 + 16 * channels, details.incr);
  block.take_f32(8 + 20 * channels, details.start);
  for (std::size_t k = 0; k < channels; ++k)
    block.take_text(8 + 28 * channels + vms_name_chars * k, vms_name_chars, details.chan_name[k]);
  block.take_text(8 + 44 * channels, vms_comment_bytes - 1, details.comment);
  return {header_status::read, 0};
}
