// What the index of a file says before anything is written: every header's
// warnings, every wanted case judged, so that a run that cannot convert
// them all knows at once, and how the headers ended.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "command_line.h"
#include "console.h"
#include "indexed_file.h"

struct file_index {
  std::uint32_t cases = 0;             // headers read: the index's ncases
  std::uint64_t convertible = 0;       // wanted cases that will be converted
  std::vector<case_range> to_convert;  // those cases, as ranges (few, whatever the count)
  std::int64_t sample_bytes = 0;       // what their samples take in one MAT file
  std::uint64_t failed = 0;            // wanted cases that cannot be, each reported
  // Wanted cases whose header was read and that cannot be converted: the
  // output's `unconverted`. (Wanted cases past the headers are in `failed`
  // and reported, but not listed: the file holds no such case.)
  std::vector<std::uint32_t> unconverted;
  std::uint64_t short_cases = 0;  // wanted cases converted with some of the module's zeros
  bool not_qvr = false;           // the index could not be had: nothing to write
  bool headers_damaged = false;   // a rejected header ended the headers after case 1

  // Whether something wanted is lost even where every convertible case is written.
  bool lossy() const { return failed > 0 || short_cases > 0 || headers_damaged; }
};

// Reports on err, in the file's order: the many-channels warning of each
// case, how many values of each short wanted case the file holds and why
// each refused one is refused, the rejected header that ended the headers
// (or the fault `opened` that left no index), and the wanted cases the file
// does not hold.
file_index judge_index(const indexed_file& file, const fault_report& opened, const run_options& options, console& err);

// The module's many-channels warning as one message text; empty for a case
// with names for all its channels.
std::string many_channels_text(const qvr_details& details, qvr_release release);
