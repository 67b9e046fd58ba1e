#include "case_scan.h"

#include "build_release.h"
#include "case_data.h"
#include "case_sizes.h"
#include "listing.h"

namespace {

void warn_many_channels() {
  for (const char* line : module_texts.many_channels)
    if (line != nullptr) mexPrintf("%s", line);
}

const char* vms_format_refusal(std::int32_t format) {
  switch (format) {
    case format_i8: return module_texts.vms_format_1;
    case format_scaled_u16: return module_texts.vms_format_minus_2;
    case format_bitmap: return module_texts.vms_format_bitmap;
    default: return nullptr;
  }
}

}  // namespace

scan_result scan_cases(call_settings& settings, qvr_file& file) {
  scan_result result;
  qvr_details& record = result.record;
  const std::uint32_t wanted = static_cast<std::uint32_t>(settings.wanted_case);

  for (std::uint32_t case_num = 1; case_num - 1 < wanted; ++case_num) {
    const header_result header = read_qvr_details(file.stream, record, build_release);
    if (!header.ok()) {
      report_header_status(header, record, build_release, &std::printf);
      break;
    }
    result.cases = case_num;

    if (record.nchan > static_cast<std::int32_t>(max_stored_channels)) warn_many_channels();
    if (settings.list_headers) {
      print_qvr_header(record, static_cast<std::int32_t>(case_num), settings.list_style, build_release, &mexPrintf);
      if (settings.list_style == listing_brief_heading) settings.list_style = listing_brief_line;
    }
    if (settings.collect_comments) result.comments.add(file, case_num, record.comment);

    if (record.version == 1) {
      if (const char* refusal = vms_format_refusal(record.format)) close_and_raise(file, refusal);
    }
    if (settings.recall && case_num == wanted) return result;
    skip_qvr_case(record, file.stream);
  }

  if (settings.recall) close_and_raise(file, module_texts.error_reading_file);
  return result;
}
