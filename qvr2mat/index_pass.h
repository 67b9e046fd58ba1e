// The first pass over a file: every header read as the module's scan reads
// them, with its warnings, and every wanted case judged before anything is
// written, so that a run that cannot convert them all knows at once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "command_line.h"
#include "console.h"
#include "input_file.h"

struct file_index {
  std::uint32_t cases = 0;          // headers read: the index's ncases
  std::uint64_t comment_chars = 0;  // the length of the index's comment list
  std::uint32_t refused_case = 0;   // a VMS case the scan could not pass (0: none)
  std::uint64_t convertible = 0;    // wanted cases that will be converted
  std::vector<case_range> to_convert;  // those cases, as ranges (few, whatever the count)
  std::int64_t sample_bytes = 0;    // what their samples take in one MAT file
  std::uint64_t failed = 0;         // wanted cases that cannot be, each reported
  std::int64_t file_size = 0;
};

// Reports on err, in the file's order: the many-channels warning of each
// case, the short-read note and any refusal of each wanted case, the
// rejected header that ended the headers, and the wanted cases the file
// does not hold.
file_index index_cases(input_file& input, const run_options& options, console& err);
