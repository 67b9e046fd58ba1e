/*
 * Steps the cursor through the case headers, and for each one warns, lists and collects its
 * comment as the settings ask. A recall returns from inside the loop at its wanted case. Falling
 * out of the loop is the normal end for an index and an error for a recall.
 */
#include "case_scan.h"

#include "build_release.h"
#include "case_notes.h"
#include "header_report.h"
#include "listing.h"
#include "module_sinks.h"

scan_result scan_cases(call_settings& settings, qvr_file& file, qvr_case_cursor& cursor) {
  scan_result result;
  // A negative number turns into a huge one (-3 becomes 4294967293), so such a recall runs out of
  // headers and ends in the error below.
  const std::uint32_t wanted = static_cast<std::uint32_t>(settings.wanted_case);

  while (cursor.cases_read() < wanted) {
    const case_step step = cursor.next();
    if (step == case_step::end_of_file || step == case_step::header_rejected) {
      report_header_status(cursor.rejection(), cursor.record(), build_release, standard_output_sink{});
      break;
    }
    const qvr_details& record = cursor.record();
    const std::uint32_t case_num = cursor.case_number();
    result.cases = case_num;

    warn_many_channels(record, build_release, console_sink{});
    if (settings.list_headers) {
      print_qvr_header(record, static_cast<std::int32_t>(case_num), settings.list_style, build_release, console_sink{});
      // The heading goes out with the first case only; this changes the caller's settings.
      if (settings.list_style == listing_brief_heading) settings.list_style = listing_brief_line;
    }
    if (settings.collect_comments) result.comments.add(file, case_num, record.comment);

    // Checked after the listing, so the refused case's header is still printed.
    if (step == case_step::vms_format_not_carried)
      close_and_raise(file, vms_format_refusal(record.format, build_release));
    if (settings.recall && case_num == wanted) return result;
  }

  if (settings.recall) close_and_raise(file, module_texts.error_reading_file);
  return result;
}
