// Whether a case can be converted, judged as the module judges a recall of
// it, and whether its array fits a MAT level-4 variable.
#pragma once

#include <cstdint>
#include <string>

#include "case_data.h"
#include "qvr_details.h"

struct case_judgement {
  bool convertible;
  std::string refusal;        // why not, in plain words, the module's text after them
  bool short_read;            // the file holds less than the block: some values are the module's zeros
  case_read_result expected;  // what the read will give
};

// remaining: bytes of the file from the case's data block on (the module
// asks the stream the same). The case's VMS format refusal, if any, comes
// from the scan before this.
case_judgement judge_case(const qvr_details& details, std::int64_t remaining, qvr_release release);

// How many of the case's values a read of `elements_read` stored elements
// leaves as zeros, said as a message carries it ("698 of 1200 values are
// zeros: ...").
std::string zeros_text(const qvr_details& details, std::int64_t elements_read);

// The array's columns in the MAT file: channels x realisations.
std::int64_t mat_columns(const qvr_details& details);
