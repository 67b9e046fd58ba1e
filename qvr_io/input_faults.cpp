/*
 * Turns a fault report into the text a user sees, and decides which fault a damaged data block or
 * the end of a header walk amounts to. block_fault and headers_end_fault fill in only the report
 * fields that the chosen fault's wording uses; fault_text later looks the wording up by the fault
 * and passes it those same fields. headers_end_fault stores the result of rejection_text in the
 * report, so the text no longer depends on the cursor once the report is made. Nothing is kept
 * between calls.
 */
#include "input_faults.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "case_cursor.h"
#include "case_data.h"
#include "case_sizes.h"
#include "header_report.h"
#include "message_text.h"
#include "release_texts.h"
#include "text_sink.h"

namespace {

struct fault_wording {
  input_fault fault;
  const char* text;  // %s: the system's reason or the rejection; %lld: the counts, in order
};

// Each row's placeholders must agree in type and order with the arguments fault_text passes for
// that fault. The size must equal the number of rows: a spare row would be zero-filled, and so
// would match none with a null text.
constexpr std::array<fault_wording, 14> wordings{{
    {input_fault::cannot_open, "cannot be opened: %s"},
    {input_fault::folder, "cannot be opened: %s"},
    {input_fault::not_regular, "not read: it is not a regular file (a FIFO, a device or a socket)"},
    {input_fault::cannot_read, "cannot be read: %s"},
    {input_fault::cannot_seek, "not read: it reads forward only (a pipe?), and its cases are read at their offsets"},
    {input_fault::empty, "not a QVR file: it is empty"},
    {input_fault::too_short, "not a QVR file: its %lld bytes are too few for a header"},
    {input_fault::not_qvr, "not a QVR file: its first header is refused (%s)"},
    {input_fault::headers_end, "the headers end here (%s): nothing after case %lld is read"},
    {input_fault::block_cut_short, "the data block is cut short: the file holds %lld of its %lld stored values"},
    {input_fault::no_block_data, "the data block is missing: the file holds none of its %lld stored values"},
    {input_fault::no_samples, "the case has no samples"},
    {input_fault::no_sample_format, "its sample format %lld is none that QVR files have"},
    {input_fault::changed, "the file changed since it was opened"},
}};

const char* wording_of(input_fault fault) {
  for (const fault_wording& w : wordings)
    if (w.fault == fault) return w.text;
  // Reached for none, which has no row, so a default report gives an empty text.
  return "";
}

// What a "too long" text of the module says before its field.
std::string too_long_prefix(const char* module_text) {
  const std::string text = message_text_of(module_text);
  const std::size_t at = text.find("%s");
  return text.substr(0, at == std::string::npos ? text.size() : at);
}

// One byte of the field is left for the terminator, so a field of 81 bytes is reported as "80 at
// most".
std::string refused_count(const char* module_text, std::int32_t count, std::size_t field_size) {
  return too_long_prefix(module_text) + "the header gives " + std::to_string(count) + " characters, " +
         std::to_string(field_size - 1) + " at most";
}

}  // namespace

std::string system_reason(int error) { return error != 0 ? std::strerror(error) : "unknown reason"; }

std::string fault_text(const fault_report& report) {
  const char* wording = wording_of(report.fault);
  // The wordings use %lld, and std::int64_t is plain long on some platforms, hence the casts.
  const auto count = static_cast<long long>(report.count);
  const auto of = static_cast<long long>(report.of);
  std::string text;
  const collecting_sink<std::string> print{text};
  switch (report.fault) {
    case input_fault::cannot_open:
    case input_fault::folder:
    case input_fault::cannot_read: print(wording, system_reason(report.error).c_str()); break;
    case input_fault::too_short:
    case input_fault::no_sample_format: print(wording, count); break;
    case input_fault::not_qvr: print(wording, report.rejection.c_str()); break;
    case input_fault::headers_end: print(wording, report.rejection.c_str(), count); break;
    case input_fault::block_cut_short: print(wording, count, of); break;
    case input_fault::no_block_data: print(wording, of); break;
    // These wordings are copied without formatting, so one that gains a placeholder needs a case
    // of its own above.
    default: text = wording; break;
  }
  return text;
}

std::string rejection_text(const qvr_case_cursor& cursor, qvr_release release) {
  const header_result& r = cursor.rejection();
  const release_texts& texts = texts_for(release);
  switch (r.status) {
    case header_status::domain_name_too_long:
      return refused_count(texts.domain_name_too_long, r.count, domain_name_size);
    case header_status::comment_too_long: return refused_count(texts.comment_too_long, r.count, comment_size);
    case header_status::channel_name_too_long:
      // The channel index counts from 0 and the message from 1: index 0 is shown as "channel 1".
      return too_long_prefix(texts.channel_name_too_long) + "channel " + std::to_string(r.channel + 1) + ": " +
             refused_count("", r.count, chan_name_size);
    default: break;
  }
  std::string rejection;
  report_header_status(r, cursor.record(), release, collecting_sink<std::string>{rejection});
  return message_text_of(rejection.c_str());
}

fault_report block_fault(const qvr_details& details, const case_read_result& held) {
  fault_report report;
  const std::int64_t values = sample_count(details);
  // The format is judged first, so an unknown code is reported whatever the counts say; a case
  // without samples comes next, before its empty block could be called missing.
  if (!is_sample_format(details.format)) {
    report.fault = input_fault::no_sample_format;
    report.count = details.format;
  } else if (values == 0) {
    report.fault = input_fault::no_samples;
  } else if (held.elements_read == 0 && held.elements_wanted > 0) {
    report.fault = input_fault::no_block_data;
    report.of = values;
  } else if (held.short_read()) {
    // A bitmap's stored element holds eight values, so 1 element read of a case of 12 values is
    // reported as 8 of 12. The cap below keeps count from exceeding of when the multiplied figure
    // passes the number of values.
    const std::int64_t read =
        details.format == format_bitmap ? saturating_mul(held.elements_read, 8) : held.elements_read;
    report.fault = input_fault::block_cut_short;
    report.count = read < values ? read : values;
    report.of = values;
  }
  return report;
}

fault_report headers_end_fault(const qvr_case_cursor& cursor, std::int64_t size, qvr_release release) {
  fault_report report;
  // A failed read comes before any judgement of the header, since the bytes the cursor holds then
  // say nothing certain about the file.
  if (cursor.read_error() != 0) {
    report.fault = input_fault::cannot_read;
    report.error = cursor.read_error();
    return report;
  }
  report.rejection = rejection_text(cursor, release);
  const std::uint32_t cases = cursor.cases_read();
  if (cases > 0) {
    // With cases already read, an empty rejection is the clean end, and the report goes back with
    // fault none.
    if (!report.rejection.empty()) {
      report.fault = input_fault::headers_end;
      report.count = cases;
    }
    return report;
  }
  // A source that cannot tell its size has, at a clean end before any
  // case, what the cursor found there.
  if (size < 0) size = cursor.block_offset() + static_cast<std::int64_t>(cursor.bytes_at_end());
  if (!report.rejection.empty()) {
    report.fault = input_fault::not_qvr;
  } else if (size == 0) {
    report.fault = input_fault::empty;
  } else {
    // Left here are sources with some bytes but neither a case nor a refused header: 3 bytes give
    // "its 3 bytes are too few for a header".
    report.fault = input_fault::too_short;
    report.count = size;
  }
  return report;
}
