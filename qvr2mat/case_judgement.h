// Whether a case can be converted, judged as the module judges a recall of
// it, and whether its array fits a MAT level-4 variable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "case_data.h"
#include "indexed_file.h"
#include "qvr_details.h"

struct case_judgement {
  bool convertible;
  std::string refusal;  // why not, in plain words, the module's text after them
  bool short_read;      // the file holds less than the block: some values are the module's zeros
};

// Case `index` of the file, whose record is `details`, against the file as
// it was indexed. The VMS format refusal of a last case comes before this.
case_judgement judge_case(const indexed_file& file, std::size_t index, const qvr_details& details, qvr_release release);

// That the file holds only `values - zeros` of the case's values, in the
// words of the table of faults.
std::string cut_short_text(const qvr_details& details, std::int64_t zeros);

// The array's columns in the MAT file: channels x realisations.
std::int64_t mat_columns(const qvr_details& details);
