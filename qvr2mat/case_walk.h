// qvr2mat's walks over the input's cases, every one with the core's cursor
// as the module's scan walks them, and the texts the walk reports as the
// module words them.
#pragma once

#include <cstdint>
#include <string>

#include "case_cursor.h"
#include "console.h"
#include "qvr_details.h"

enum class walk_end {
  stopped,        // the visitor ended the walk
  headers_ended,  // the file's clean end or a rejected header
  vms_refused,    // a VMS case of a format VMS files do not carry: visited, and the cursor cannot pass it
};

// Walks on from where the cursor stands. visit(cursor) sees every case the
// cursor reads, the refused VMS case too, as the last; it gives false to
// end the walk.
template <typename Visit>
walk_end walk_cases(qvr_case_cursor& cursor, Visit visit) {
  for (;;) {
    const case_step step = cursor.next();
    if (step == case_step::end_of_file || step == case_step::header_rejected) return walk_end::headers_ended;
    if (!visit(cursor)) return walk_end::stopped;
    if (step == case_step::vms_format_not_carried) return walk_end::vms_refused;
  }
}

// The module's many-channels warning as one message text; empty for a case
// with names for all its channels.
std::string many_channels_text(const qvr_details& details, qvr_release release);

// The refusal of the case a walk ended at with vms_refused.
std::string vms_refusal_text(const qvr_case_cursor& cursor, qvr_release release);

// The damaged header that ended a walk with headers_ended, as a message
// carries it: the module's rejection, except that a text too long is named
// by its refused count rather than by the field the record still holds
// (another case's). Empty at the file's clean end.
std::string header_end_text(const qvr_case_cursor& cursor, qvr_release release);

// How the headers ended, for a walk that ended with headers_ended.
enum class headers_end {
  clean,    // the file's clean end, after at least one case
  damaged,  // a header refused after at least one sound case: the rest of the file is not read
  not_qvr,  // not one sound header: no QVR file
};

// Judges and reports it: nothing for a clean end; where the headers end and
// why; or why the file is no QVR file (file_size: its bytes, -1 for a
// stream that held some but cannot tell how many).
headers_end report_headers_end(const qvr_case_cursor& cursor, std::int64_t file_size, qvr_release release, console& err,
                               const std::string& file);
