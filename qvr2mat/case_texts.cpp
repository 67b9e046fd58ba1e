#include "case_texts.h"

#include <cstdio>
#include <cstring>

#include "text_field.h"

std::string channel_name_text(const qvr_details& details) {
  std::string text;
  const std::int32_t m = stored_channel_count(details.nchan);
  for (std::int32_t i = 0; i < m; ++i) {
    if (i > 0) text.push_back('|');
    text.append(details.chan_name[i], bounded_length(details.chan_name[i], chan_name_size - 1));
  }
  return text;
}

std::string comment_entry(std::uint32_t case_number, const char* comment) {
  char prefix[24];
  std::snprintf(prefix, sizeof prefix, "%3i: ", static_cast<int>(case_number));
  return std::string(prefix) + std::string(comment, std::strlen(comment));
}
