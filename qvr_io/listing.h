// A case header as an index lists it, on a printf-like sink (the MEX
// console, or a program's standard output), one call per text.
#pragma once

#include <cstdint>

#include "qvr_details.h"

enum listing_style : std::int32_t {
  listing_verbose = 1,        // a block for the case, with channel lines
  listing_brief_heading = 2,  // the brief index's column heading, then the case's line
  listing_brief_line = 3,     // the case's line alone
};

// Any style other than the three prints nothing.
void print_qvr_header(const qvr_details& details, std::int32_t case_number, std::int32_t style,
                      qvr_release release, text_sink print);

// The help screen, one call per text.
void print_help_screen(qvr_release release, text_sink print);
