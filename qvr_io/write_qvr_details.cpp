#include <cstdio>

#include "le_bytes.h"
#include "qvr_details.h"
#include "text_field.h"

namespace {

// Each gives whether every byte was handed to the stream.
bool write_i32(std::FILE* file, std::int32_t v) {
  unsigned char b[4];
  store_le_i32(b, v);
  return std::fwrite(b, 1, sizeof b, file) == sizeof b;
}

bool write_f32(std::FILE* file, float v) {
  unsigned char b[4];
  store_le_f32(b, v);
  return std::fwrite(b, 1, sizeof b, file) == sizeof b;
}

bool write_f64(std::FILE* file, double v) {
  unsigned char b[8];
  store_le_f64(b, v);
  return std::fwrite(b, 1, sizeof b, file) == sizeof b;
}

// A text up to its terminator, never past its field.
bool write_counted_text(std::FILE* file, const char* field, std::size_t field_size) {
  const std::size_t chars = bounded_length(field, field_size - 1);
  const bool counted = write_i32(file, static_cast<std::int32_t>(chars));
  return counted && (chars == 0 || std::fwrite(field, 1, chars, file) == chars);
}

}  // namespace

bool write_qvr_details(std::FILE* file, const qvr_details& details, std::int32_t version, qvr_release release) {
  const bool writable = version == 2 || (version == 3 && knows_version_3(release));
  if (!writable) return false;

  // Every field is written even after one fails, as the header has always
  // been written; the result says whether all of them reached the stream.
  bool ok = write_i32(file, version);
  if (version == 3) {
    ok &= write_i32(file, details.ndim);
    ok &= write_i32(file, details.nrlzns);
  }
  ok &= write_i32(file, details.nchan);
  ok &= write_i32(file, details.length);
  ok &= write_i32(file, details.format);
  ok &= write_counted_text(file, details.domain_name, domain_name_size);
  ok &= write_f32(file, details.incr);
  ok &= write_f32(file, details.start);
  ok &= write_counted_text(file, details.comment, comment_size);

  const std::int32_t m = stored_channel_count(details.nchan);
  for (std::int32_t k = 0; k < m; ++k) ok &= write_counted_text(file, details.chan_name[k], chan_name_size);
  for (std::int32_t k = 0; k < m; ++k) ok &= write_f64(file, details.chan_min[k]);
  for (std::int32_t k = 0; k < m; ++k) ok &= write_f64(file, details.chan_max[k]);
  return ok;
}
