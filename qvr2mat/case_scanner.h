// A file's cases, header after header, as the module's scan walks them: the
// record is read over the previous one, and after a header the stream
// stands on the case's data block.
#pragma once

#include <cstdint>
#include <cstdio>

#include "case_cursor.h"
#include "qvr_details.h"

class case_scanner {
 public:
  case_scanner(std::FILE* file, qvr_release release);

  // Reads the next header; false when the headers end (end_status says how:
  // the file's clean end, or a damaged header to report).
  bool next();

  const qvr_details& record() const { return cursor_.record(); }
  std::uint32_t case_number() const { return case_number_; }
  std::int64_t block_offset() const { return block_offset_; }
  const header_result& end_status() const { return cursor_.rejection(); }

  // The module's refusal of a VMS case of a format VMS files do not carry
  // (null for any other case). Such a case cannot be skipped: the scan ends
  // at it.
  const char* vms_refusal() const;

  // From the case's data block to the next header: the next next() does it.
  void skip() {}

 private:
  std::FILE* file_;
  qvr_release release_;
  qvr_case_cursor cursor_;
  std::uint32_t case_number_ = 0;
  std::int64_t block_offset_ = 0;
};
