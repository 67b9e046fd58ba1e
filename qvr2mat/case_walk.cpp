#include "case_walk.h"

#include "case_notes.h"
#include "header_report.h"
#include "text_sinks.h"

std::string many_channels_text(const qvr_details& details, qvr_release release) {
  std::string joined;
  warn_many_channels(details, release, capture_sink{joined});
  return message_text_of(joined.c_str());
}

std::string vms_refusal_text(const qvr_case_cursor& cursor, qvr_release release) {
  return message_text_of(vms_format_refusal(cursor.record().format, release));
}

void report_header_end(const qvr_case_cursor& cursor, qvr_release release, console& err, const std::string& file) {
  std::string rejection;
  report_header_status(cursor.rejection(), cursor.record(), release, capture_sink{rejection});
  if (!rejection.empty()) err.case_message(file, cursor.case_number(), message_text_of(rejection.c_str()));
}
