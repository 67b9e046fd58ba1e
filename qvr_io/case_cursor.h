// A file's cases one after another, as every front end walks them. A QVR
// file has no table of contents: each header is found by reading the one
// before it and passing over its data block. The cursor is the one place
// that does so; front ends ask it for the next case and word what it says.
#pragma once

#include <cstdint>

#include "byte_source.h"
#include "qvr_details.h"
#include "scan_reader.h"

enum class case_step {
  // A case: its header in record(), its data block at block_offset().
  ready,
  // A VMS case of a sample format that VMS files do not carry (8-bit
  // integers, scaled codes, bitmaps). Its header was read, so it can be
  // listed, but its block has no known length and the case cannot be
  // passed: the walk ends here, and every later call of next() says the
  // same. (A code that is no sample format at all is a case with an empty
  // block, in either layout.)
  vms_format_not_carried,
  // No further header: nothing, or too little for a version word, is left.
  end_of_file,
  // A damaged header ends the headers; rejection() says how, and the record
  // holds what was read of it (the texts of the refusals name its fields).
  header_rejected,
};

class qvr_case_cursor {
 public:
  // Walks the source `in` reads, from where it stands (a file's first byte,
  // for a whole walk), as `release` reads it. Data blocks are read from
  // `blocks` where it is given (the same bytes, read another way: the
  // module's descriptor beside its stream), from in's block_source()
  // otherwise.
  qvr_case_cursor(scan_reader& in, qvr_release release, const byte_source* blocks = nullptr);

  qvr_case_cursor(const qvr_case_cursor&) = delete;
  qvr_case_cursor& operator=(const qvr_case_cursor&) = delete;

  // Passes over the current case's data block and reads the next header.
  case_step next();

  case_step step() const { return step_; }
  const qvr_details& record() const { return record_; }

  // The number of the header the last next() read, counted from 1; at the
  // end of the headers, the number the next case would have had.
  std::uint32_t case_number() const { return case_number_; }
  // Headers read whole so far.
  std::uint32_t cases_read() const {
    return step_ == case_step::ready || step_ == case_step::vms_format_not_carried ? case_number_ : case_number_ - 1;
  }

  const header_result& rejection() const { return rejection_; }
  // The system's reason where the headers ended because a read failed; 0
  // where they ended at the end of the bytes or at a damaged header.
  int read_error() const { return in_->error(); }
  // At the end of the file: the bytes left where a header would start
  // (fewer than its version word).
  std::size_t bytes_at_end() const { return end_bytes_; }

  // Where the current case's data block starts, counted from the walk's
  // start plus where that lay in the source.
  std::int64_t block_offset() const { return block_offset_; }

  // The current case's block as a source of bytes, at the block's offset:
  // from any thread where the source allows reads at an offset; forward
  // only otherwise, where the next next() then passes what is left of it.
  const byte_source& block() const { return *blocks_; }

 private:
  scan_reader* in_;
  const byte_source* blocks_;
  qvr_release release_;
  qvr_details record_{};  // zero-filled: every text field starts terminated
  case_step step_ = case_step::ready;
  std::uint32_t case_number_ = 0;
  header_result rejection_{header_status::read, 0};
  bool on_block_ = false;  // the current case's block is still to be passed
  std::int64_t block_offset_ = 0;
  std::size_t end_bytes_ = 0;
};

// The release's refusal of a VMS case of a format VMS files do not carry:
// the text a front end raises or reports for vms_format_not_carried.
const char* vms_format_refusal(std::int32_t format, qvr_release release);
