// Console texts: the header listing of an index and the help screen.
#pragma once

#include <cstdint>

#include "qvr_details.h"

// style: 1 verbose block, 2 brief heading and line, 3 brief line, else nothing.
void print_qvr_header(const qvr_details& details, std::int32_t case_number, std::int32_t style);

void quivload_help();
