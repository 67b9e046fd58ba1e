#include <cstdio>
#include <cstring>

#include "file_io.h"
#include "le_bytes.h"
#include "qvr_details.h"
#include "short_copy.h"

namespace {

constexpr header_result result_of(header_status status, std::int32_t channel = 0, std::int32_t count = 0) {
  return {status, channel, count};
}

// A native header is read through one of two sources of fields with the
// same parser, so that both come to the same record, status and position.
//
// From the stream, one fread per field: what a header that goes on past the
// buffered bytes is read with, and wherever the buffer cannot be seen. A
// short read leaves a number untouched and a text terminated after what was
// read.
struct stream_fields {
  std::FILE* file;

  bool i32(std::int32_t& out) { return read_le_i32(file, out); }
  bool f32(float& out) { return read_le_f32(file, out); }
  bool text(char* field, std::size_t count) { return read_text_bytes(file, field, count); }
  bool doubles(double* out, std::int32_t m) {
    unsigned char bytes[8 * max_stored_channels];
    const std::size_t want = 8 * static_cast<std::size_t>(m);
    if (want > 0 && std::fread(bytes, 1, want, file) != want) return false;
    for (std::int32_t k = 0; k < m; ++k) out[k] = load_le_f64(bytes + 8 * k);
    return true;
  }
};

// From the bytes the stream has already fetched, in place: a header of an
// index of small cases is a few dozen bytes, and a dozen freads cost more
// than parsing it. Nothing is taken from the stream here; the caller moves it
// past what was parsed. Where the header goes on past those bytes the parse
// stops as `ran_out` and the caller reads the header again from the stream:
// what was set here so far is what the stream's read sets again.
struct buffer_fields {
  const unsigned char* at;
  const unsigned char* end;
  bool ran_out = false;

  bool have(std::size_t n) {
    if (static_cast<std::size_t>(end - at) >= n) return true;
    ran_out = true;
    return false;
  }
  bool i32(std::int32_t& out) {
    if (!have(4)) return false;
    out = load_le_i32(at);
    at += 4;
    return true;
  }
  bool f32(float& out) {
    if (!have(4)) return false;
    out = load_le_f32(at);
    at += 4;
    return true;
  }
  bool text(char* field, std::size_t count) {
    if (!have(count)) return false;
    copy_short(field, at, count);
    field[count] = '\0';
    at += count;
    return true;
  }
  bool doubles(double* out, std::int32_t m) {
    const std::size_t want = 8 * static_cast<std::size_t>(m);
    if (!have(want)) return false;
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

// What follows the version word, from either source.
template <typename Fields>
header_result read_after_version(Fields& in, qvr_details& details, qvr_release release) {
  if (!known_version(details.version, release)) return result_of(header_status::bad_version);
  header_result result = read_native_details(in, details);
  if (result.ok() && details.version < 3) {
    details.ndim = 2;
    details.nrlzns = 1;
  }
  return result;
}

}  // namespace

header_result read_qvr_details(std::FILE* file, qvr_details& details, qvr_release release) {
  const buffered_bytes held = peek_buffered(file);
  // A VMS block is one fread already: it is read from the stream.
  if (held.size >= 4 && load_le_i32(held.data) != 1) {
    buffer_fields in{held.data + 4, held.data + held.size};
    details.version = load_le_i32(held.data);
    const header_result result = read_after_version(in, details, release);
    if (!in.ran_out) {
      consume_buffered(file, static_cast<std::size_t>(in.at - held.data));
      return result;
    }
  }

  std::int32_t version;
  if (!read_le_i32(file, version)) return result_of(header_status::end_of_headers);
  details.version = version;
  if (version == 1) {
    const header_result result = read_vms_qvr_details(file, details);
    if (result.ok()) {
      details.ndim = 2;
      details.nrlzns = 1;
    }
    return result;
  }
  stream_fields in{file};
  return read_after_version(in, details, release);
}
