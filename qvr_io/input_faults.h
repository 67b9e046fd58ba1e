// What can be wrong with an input, in one table of texts that every front
// end but the module gives (the module keeps its own): the Python
// exceptions and the catalogue's statuses, qvr2mat's messages. A front end
// puts the file's name, and the case's number where there is one, before
// the text.
#pragma once

#include <cstdint>
#include <string>

#include "qvr_release.h"

class qvr_case_cursor;
struct qvr_details;
struct case_read_result;

enum class input_fault : std::uint8_t {
  none,
  cannot_open,       // the system refused to open it: error says why (missing, no permission)
  folder,            // a folder, refused before anything is read
  not_regular,       // a FIFO, a device or a socket: refused without waiting for it
  cannot_read,       // a read failed: error says why
  cannot_seek,       // it reads forward only, and the reader must go back
  empty,             // no byte at all
  too_short,         // fewer bytes than a version word: count is how many
  not_qvr,           // its first header is refused: rejection says how
  headers_end,       // a header after count sound cases is refused: rejection says how
  block_cut_short,   // the file holds count of the block's of stored values
  no_block_data,     // the file holds none of the block's of stored values
  no_samples,        // the case's header gives it no sample at all
  no_sample_format,  // the case's format code (count) is none that QVR files have
  changed,           // not the file that was opened, or not as it was
};

struct fault_report {
  input_fault fault = input_fault::none;
  int error = 0;
  std::int64_t count = 0;
  std::int64_t of = 0;
  std::string rejection;  // the reader's text, on one line (message_text_of)
};

// The fault's text: "cannot be opened: No such file or directory",
// "not a QVR file: it is empty", ...
std::string fault_text(const fault_report& report);

// The system's reason for an errno, as a message shows it.
std::string system_reason(int error);

// The reader's rejection of the header the cursor stopped at, as a message
// carries it: the release's text, except that a text too long is named by
// its refused count rather than by the field the record still holds
// (another case's). Empty at the file's clean end.
std::string rejection_text(const qvr_case_cursor& cursor, qvr_release release);

// What is wrong with a case's data as the file holds it (held: the stored
// elements there against those the block wants), counted in values, a bit
// of a bitmap one value: none where the block is whole.
fault_report block_fault(const qvr_details& details, const case_read_result& held);

// How a walk's headers ended, once the cursor has said end_of_file or
// header_rejected: none at a clean end after at least one case, else what
// is wrong (`size`: the file's bytes, -1 unknown).
fault_report headers_end_fault(const qvr_case_cursor& cursor, std::int64_t size, qvr_release release);
