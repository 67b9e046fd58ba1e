#include <cstdio>

#include "file_io.h"
#include "le_bytes.h"
#include "qvr_details.h"

namespace {

constexpr header_result result_of(header_status status, std::int32_t channel = 0, std::int32_t count = 0) {
  return {status, channel, count};
}

// A counted text: a 32-bit count and that many bytes. A count outside
// 0..max_chars is refused before anything of the text is read, so that the
// field still holds what the message shows; `count` is what was read, and
// `bytes` grows by what the text took once it is read whole.
header_status read_counted_text(std::FILE* file, char* field, std::int32_t max_chars, header_status too_long,
                                std::int32_t& count, std::int64_t& bytes) {
  if (!read_le_i32(file, count)) return header_status::cut_short;
  if (count < 0 || count > max_chars) return too_long;
  if (!read_text_bytes(file, field, static_cast<std::size_t>(count))) return header_status::cut_short;
  bytes += 4 + count;
  return header_status::read;
}

// Reads m doubles in one go; false when fewer are there.
bool read_doubles(std::FILE* file, double* out, std::int32_t m) {
  unsigned char bytes[8 * max_stored_channels];
  const std::size_t want = 8 * static_cast<std::size_t>(m);
  if (want > 0 && std::fread(bytes, 1, want, file) != want) return false;
  for (std::int32_t k = 0; k < m; ++k) out[k] = load_le_f64(bytes + 8 * k);
  return true;
}

header_result read_native_details(std::FILE* file, qvr_details& details) {
  const bool version_3 = details.version == 3;
  if (version_3) {
    if (!read_le_i32(file, details.ndim) || !read_le_i32(file, details.nrlzns))
      return result_of(header_status::cut_short);
  }
  if (!read_le_i32(file, details.nchan) || !read_le_i32(file, details.length) ||
      !read_le_i32(file, details.format))
    return result_of(header_status::cut_short);

  // A negative count would send the next seek backwards; an index could loop.
  if (details.nchan < 0 || details.length < 0 || (version_3 && details.nrlzns < 0))
    return result_of(header_status::negative_count);

  // The version word, the counts and the two floats, then what varies.
  std::int64_t bytes = 4 + (version_3 ? 8 : 0) + 12 + 8;
  std::int32_t count = 0;
  header_status s = read_counted_text(file, details.domain_name, domain_name_size - 1,
                                      header_status::domain_name_too_long, count, bytes);
  if (s != header_status::read) return result_of(s, 0, count);
  if (!read_le_f32(file, details.incr) || !read_le_f32(file, details.start))
    return result_of(header_status::cut_short);
  s = read_counted_text(file, details.comment, comment_size - 1, header_status::comment_too_long, count,
                        bytes);
  if (s != header_status::read) return result_of(s, 0, count);

  const std::int32_t m = stored_channel_count(details.nchan);
  for (std::int32_t k = 0; k < m; ++k) {
    s = read_counted_text(file, details.chan_name[k], chan_name_size - 1, header_status::channel_name_too_long,
                          count, bytes);
    if (s != header_status::read) return result_of(s, k, count);
  }
  if (!read_doubles(file, details.chan_min, m) || !read_doubles(file, details.chan_max, m))
    return result_of(header_status::cut_short);
  header_result read = result_of(header_status::read);
  read.bytes = bytes + 16 * static_cast<std::int64_t>(m);
  return read;
}

}  // namespace

header_result read_qvr_details(std::FILE* file, qvr_details& details, qvr_release release) {
  std::int32_t version;
  if (!read_le_i32(file, version)) return result_of(header_status::end_of_headers);
  details.version = version;

  const bool known = version == 1 || version == 2 || (version == 3 && knows_version_3(release));
  if (!known) return result_of(header_status::bad_version);

  const header_result result =
      version == 1 ? read_vms_qvr_details(file, details) : read_native_details(file, details);
  if (result.ok() && version < 3) {
    details.ndim = 2;
    details.nrlzns = 1;
  }
  return result;
}
