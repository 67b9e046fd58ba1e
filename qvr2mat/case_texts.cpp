/*
 * Builds the channel name and comment entry strings by way of fixed stack buffers.
 */
#include "case_texts.h"

#include <cstdio>
#include <cstring>

#include "../qvr_io/case_texts.h"

std::string channel_name_text(const qvr_details& details) {
  char text[channel_name_text_size];
  return std::string(text, channel_name_text(details, text));
}

std::string comment_entry(std::uint32_t case_number, const char* comment) {
  char prefix[24];
  // Case 7 gives "  7: "; an int needs at most 11 characters, so the prefix fits.
  std::snprintf(prefix, sizeof prefix, "%3i: ", static_cast<int>(case_number));
  return std::string(prefix) + std::string(comment, std::strlen(comment));
}
