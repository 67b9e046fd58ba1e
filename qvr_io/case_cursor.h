// A file's cases one after another, as every front end walks them. A QVR
// file has no table of contents: each header is found by reading the one
// before it and passing over its data block. The cursor is the one place
// that does so; front ends ask it for the next case and word what it says.
#pragma once

#include <cstdint>
#include <cstdio>

#include "block_source.h"
#include "qvr_details.h"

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
  // Reads `stream` from where it stands (a file's first byte, for a whole
  // walk), as `release` reads it. The stream is held by reference: a front
  // end may close it and open the same file again at the same place between
  // calls, as the module does around large allocations.
  qvr_case_cursor(std::FILE* const& stream, qvr_release release);

  // Passes over the current case's data block and reads the next header.
  case_step next();

  case_step step() const { return step_; }
  const qvr_details& record() const { return record_; }
  qvr_details& record() { return record_; }

  // The number of the header the last next() read, counted from 1; at the
  // end of the headers, the number the next case would have had.
  std::uint32_t case_number() const { return case_number_; }
  // Headers read whole so far.
  std::uint32_t cases_read() const {
    return step_ == case_step::ready || step_ == case_step::vms_format_not_carried ? case_number_ : case_number_ - 1;
  }

  const header_result& rejection() const { return rejection_; }

  // Where the current case's data block starts, -1 when the stream cannot
  // tell (a pipe). Counted from the headers and blocks passed, not asked of
  // the stream.
  std::int64_t block_offset() const { return block_offset_; }

  // The current case's block as a source of bytes: straight from the file
  // where the platform allows reads at an offset (and then from any thread),
  // through the stream otherwise. Reads through the stream move it; the
  // next next() brings it back before passing the block. Valid until then.
  const block_source& block();

 private:
  void pass_block();

  std::FILE* const& stream_;
  qvr_release release_;
  qvr_details record_{};  // zero-filled: every text field starts terminated
  case_step step_ = case_step::ready;
  std::uint32_t case_number_ = 0;
  header_result rejection_{header_status::read, 0};
  bool on_block_ = false;       // the current case's block is still to be passed
  std::int64_t position_ = -1;  // where the stream stands, -1: it cannot tell
  std::int64_t block_offset_ = -1;
  bool source_made_ = false;
  std::int64_t source_start_ = 0;
  stream_source_state source_state_{nullptr, 0};
  block_source source_{};
};

// The release's refusal of a VMS case of a format VMS files do not carry:
// the text a front end raises or reports for vms_format_not_carried.
const char* vms_format_refusal(std::int32_t format, qvr_release release);
