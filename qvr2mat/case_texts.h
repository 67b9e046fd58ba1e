// The texts the module hands out, made as it makes them.
#pragma once

#include <cstdint>
#include <string>

#include "qvr_details.h"

// Output 5 of a recall: the stored channel names joined by '|'.
std::string channel_name_text(const qvr_details& details);

// A case's entry in the index's comment list, "%3i: " and the comment; the
// list joins the entries with '|'.
std::string comment_entry(std::uint32_t case_number, const char* comment);
