#include <cstring>

#include "le_bytes.h"
#include "qvr_details.h"
#include "scan_reader.h"
#include "short_copy.h"

namespace {

constexpr header_result result_of(header_status status, std::int32_t channel = 0, std::int32_t count = 0) {
  return {status, channel, count};
}

// A header's fields, parsed in place from the bytes the walk holds. Where
// the bytes end inside the header it is cut short: a number there is left
// untouched, and a text is terminated after what the bytes hold of it, as
// reading it field by field up to the end would leave them.
struct held_fields {
  const unsigned char* at;
  const unsigned char* end;

  std::size_t left() const { return static_cast<std::size_t>(end - at); }
  bool i32(std::int32_t& out) {
    if (left() < 4) return false;
    out = load_le_i32(at);
    at += 4;
    return true;
  }
  bool f32(float& out) {
    if (left() < 4) return false;
    out = load_le_f32(at);
    at += 4;
    return true;
  }
  bool text(char* field, std::size_t count) {
    const std::size_t got = count < left() ? count : left();
    copy_short(field, at, got);
    field[got] = '\0';
    at += got;
    return got == count;
  }
  bool doubles(double* out, std::int32_t m) {
    const std::size_t want = 8 * static_cast<std::size_t>(m);
    if (left() < want) return false;
    for (std::int32_t k = 0; k < m; ++k) out[k] = load_le_f64(at + 8 * k);
    at += want;
    return true;
  }
};

// A counted text: a 32-bit count and that many bytes. A count outside
// 0..max_chars is refused before anything of the text is read, so that the
// field still holds what the message shows; `count` is what was read, and
// `bytes` grows by what the text took once it is read whole.
template <typename Fields>
header_status read_counted_text(Fields& in, char* field, std::int32_t max_chars, header_status too_long,
                                std::int32_t& count, std::int64_t& bytes) {
  if (!in.i32(count)) return header_status::cut_short;
  if (count < 0 || count > max_chars) return too_long;
  if (!in.text(field, static_cast<std::size_t>(count))) return header_status::cut_short;
  bytes += 4 + count;
  return header_status::read;
}

template <typename Fields>
header_result read_native_details(Fields& in, qvr_details& details) {
  const bool version_3 = details.version == 3;
  if (version_3) {
    if (!in.i32(details.ndim) || !in.i32(details.nrlzns)) return result_of(header_status::cut_short);
  }
  if (!in.i32(details.nchan) || !in.i32(details.length) || !in.i32(details.format))
    return result_of(header_status::cut_short);

  // A negative count would send the next seek backwards; an index could loop.
  if (details.nchan < 0 || details.length < 0 || (version_3 && details.nrlzns < 0))
    return result_of(header_status::negative_count);

  // The version word, the counts and the two floats, then what varies.
  std::int64_t bytes = 4 + (version_3 ? 8 : 0) + 12 + 8;
  std::int32_t count = 0;
  header_status s = read_counted_text(in, details.domain_name, domain_name_size - 1,
                                      header_status::domain_name_too_long, count, bytes);
  if (s != header_status::read) return result_of(s, 0, count);
  if (!in.f32(details.incr) || !in.f32(details.start)) return result_of(header_status::cut_short);
  s = read_counted_text(in, details.comment, comment_size - 1, header_status::comment_too_long, count, bytes);
  if (s != header_status::read) return result_of(s, 0, count);

  const std::int32_t m = stored_channel_count(details.nchan);
  for (std::int32_t k = 0; k < m; ++k) {
    s = read_counted_text(in, details.chan_name[k], chan_name_size - 1, header_status::channel_name_too_long, count,
                          bytes);
    if (s != header_status::read) return result_of(s, k, count);
  }
  if (!in.doubles(details.chan_min, m) || !in.doubles(details.chan_max, m)) return result_of(header_status::cut_short);
  header_result read = result_of(header_status::read);
  read.bytes = bytes + 16 * static_cast<std::int64_t>(m);
  return read;
}

bool known_version(std::int32_t version, qvr_release release) {
  return version == 1 || version == 2 || (version == 3 && knows_version_3(release));
}

}  // namespace

header_result read_qvr_details(scan_reader& in, qvr_details& details, qvr_release release) {
  const held_bytes start = in.ensure(4);
  if (start.size < 4) return result_of(header_status::end_of_headers);
  details.version = load_le_i32(start.data);
  if (details.version == 1) {
    const held_bytes block = in.ensure(vms_header_bytes);
    const header_result result = read_vms_qvr_details(block.data, block.size, details);
    if (result.ok()) {
      details.ndim = 2;
      details.nrlzns = 1;
      in.consume(vms_header_bytes);
    }
    return result;
  }
  if (!known_version(details.version, release)) return result_of(header_status::bad_version);
  const held_bytes header = in.ensure(most_native_header_bytes);
  held_fields fields{header.data + 4, header.data + header.size};
  header_result result = read_native_details(fields, details);
  if (!result.ok()) return result;
  if (details.version < 3) {
    details.ndim = 2;
    details.nrlzns = 1;
  }
  in.consume(static_cast<std::size_t>(result.bytes));
  return result;
}
