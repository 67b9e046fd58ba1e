#include <cstdio>

#include "file_io.h"
#include "header_messages.h"
#include "le_bytes.h"
#include "qvr_details.h"
#include "qvr_release.h"

namespace {

std::int32_t reject(const char* message) {
  std::printf("%s", message);
  return -1;
}

std::int32_t reject_cut_short() { return reject(header_texts.cut_short); }

enum class text_result { ok, too_long, cut_short };

// A counted text: a 32-bit count and that many bytes. A count outside
// 0..max_chars is refused before anything of the text is read, and the
// message shows what the field held until now.
text_result read_counted_text(std::FILE* file, char* field, std::int32_t max_chars,
                              const char* too_long_message) {
  std::int32_t count;
  if (!read_le_i32(file, count)) return text_result::cut_short;
  if (count < 0 || count > max_chars) {
    std::printf(too_long_message, field);
    return text_result::too_long;
  }
  return read_text_bytes(file, field, static_cast<std::size_t>(count)) ? text_result::ok
                                                                        : text_result::cut_short;
}

// Reads m doubles in one go; false when fewer are there.
bool read_doubles(std::FILE* file, double* out, std::int32_t m) {
  unsigned char bytes[8 * max_stored_channels];
  const std::size_t want = 8 * static_cast<std::size_t>(m);
  if (want > 0 && std::fread(bytes, 1, want, file) != want) return false;
  for (std::int32_t k = 0; k < m; ++k) out[k] = load_le_f64(bytes + 8 * k);
  return true;
}

}  // namespace

std::int32_t read_qvr_details(std::FILE* file, qvr_details& details) {
  std::int32_t version;
  if (!read_le_i32(file, version)) return -1;  // the end of the headers
  details.version = version;

  if (version == 1) {
    const std::int32_t result = read_vms_qvr_details(file, details);
    if (result != 1) return result;
  } else {
    const bool known = version == 2 || (release_knows_version_3 && version == 3);
    if (!known) return reject(header_texts.bad_version);

    if (version == 3) {
      if (!read_le_i32(file, details.ndim)) return reject_cut_short();
      if (!read_le_i32(file, details.nrlzns)) return reject_cut_short();
    }
    if (!read_le_i32(file, details.nchan) || !read_le_i32(file, details.length) ||
        !read_le_i32(file, details.format))
      return reject_cut_short();

    // A negative count would send the next seek backwards; an index could loop.
    if (details.nchan < 0 || details.length < 0 || (version == 3 && details.nrlzns < 0))
      return reject(header_texts.negative_count);

    switch (read_counted_text(file, details.domain_name, domain_name_size - 1,
                              header_texts.domain_name_too_long)) {
      case text_result::ok: break;
      case text_result::too_long: return -1;
      case text_result::cut_short: return reject_cut_short();
    }
    if (!read_le_f32(file, details.incr) || !read_le_f32(file, details.start))
      return reject_cut_short();
    switch (read_counted_text(file, details.comment, comment_size - 1,
                              header_texts.comment_too_long)) {
      case text_result::ok: break;
      case text_result::too_long: return -1;
      case text_result::cut_short: return reject_cut_short();
    }

    const std::int32_t m = stored_channel_count(details.nchan);
    for (std::int32_t k = 0; k < m; ++k) {
      switch (read_counted_text(file, details.chan_name[k], chan_name_size - 1,
                                header_texts.channel_name_too_long)) {
        case text_result::ok: break;
        case text_result::too_long: return -1;
        case text_result::cut_short: return reject_cut_short();
      }
    }
    if (!read_doubles(file, details.chan_min, m) || !read_doubles(file, details.chan_max, m))
      return reject_cut_short();
  }

  if (version < 3) {
    details.ndim = 2;
    details.nrlzns = 1;
  }
  return 1;
}
