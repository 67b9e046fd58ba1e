// The walk over a file's cases.
#pragma once

#include <cstdint>

#include "call_settings.h"
#include "case_cursor.h"
#include "comment_list.h"
#include "qvr_file.h"

struct scan_result {
  std::uint32_t cases = 0;  // headers read
  comment_list comments;    // every case's entry, when the settings collect them
};

// Reads every header up to the wanted case with the cursor, printing the
// index and warnings as it goes. An index scan runs to the end of the
// headers. A recall comes back with the cursor on the wanted case (its
// header in the cursor's record, its data block still to be read); when the
// headers end before it, the call ends in an error. Errors close the file
// first.
scan_result scan_cases(call_settings& settings, qvr_file& file, qvr_case_cursor& cursor);
