// The texts a reader hands out for a case, made once for every front end.
#pragma once

#include <cstddef>

#include "qvr_details.h"

// Output 5 of a recall: the stored channel names joined by '|'. At most 64
// names of 79 characters and 63 separators, and a terminator.
constexpr std::size_t channel_name_text_size = max_stored_channels * chan_name_size;  // 5120

// Writes the text and its terminator to out (channel_name_text_size bytes);
// gives its length.
std::size_t channel_name_text(const qvr_details& details, char* out);
