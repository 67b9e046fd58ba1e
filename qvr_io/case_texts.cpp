/*
 * Joins a case's stored channel names in one pass, capping each so the total fits the caller's
 * buffer.
 */
#include "case_texts.h"

#include <cstring>

#include "text_field.h"

std::size_t channel_name_text(const qvr_details& details, char* out) {
  std::size_t used = 0;
  const std::int32_t m = stored_channel_count(details.nchan);
  for (std::int32_t i = 0; i < m; ++i) {
    // An empty name still gets its separator, so positions hold: "A", "", "C" gives "A||C".
    if (i > 0) out[used++] = '|';
    const std::size_t n = bounded_length(details.chan_name[i], chan_name_size - 1);
    std::memcpy(out + used, details.chan_name[i], n);
    used += n;
  }
  out[used] = '\0';
  return used;
}
