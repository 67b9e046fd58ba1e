#include "case_walk.h"

#include "case_notes.h"
#include "header_report.h"
#include "release_texts.h"
#include "text_sink.h"

std::string many_channels_text(const qvr_details& details, qvr_release release) {
  std::string joined;
  // The sink gathers the warning into one string, so it can be trimmed and returned instead of
  // printed.
  warn_many_channels(details, release, collecting_sink<std::string>{joined});
  return message_text_of(joined.c_str());
}

std::string vms_refusal_text(const qvr_case_cursor& cursor, qvr_release release) {
  return message_text_of(vms_format_refusal(cursor.record().format, release));
}

namespace {

// What a "too long" text of the module says before its field.
std::string too_long_prefix(const char* module_text) {
  const std::string text = message_text_of(module_text);
  const std::size_t at = text.find("%s");
  // Cuts before the placeholder, which is never filled in; a text without one is kept whole.
  return text.substr(0, at == std::string::npos ? text.size() : at);
}

std::string refused_count(const char* module_text, std::int32_t count, std::size_t field_size) {
  // One byte of the field is for the terminator: a 41-byte field would allow 40 characters.
  return too_long_prefix(module_text) + "the header gives " + std::to_string(count) + " characters, " +
         std::to_string(field_size - 1) + " at most";
}

}  // namespace

std::string header_end_text(const qvr_case_cursor& cursor, qvr_release release) {
  const header_result& r = cursor.rejection();
  const release_texts& texts = texts_for(release);
  switch (r.status) {
    case header_status::domain_name_too_long:
      return refused_count(texts.domain_name_too_long, r.count, domain_name_size);
    case header_status::comment_too_long: return refused_count(texts.comment_too_long, r.count, comment_size);
    case header_status::channel_name_too_long:
      // The channel is counted from 0 and shown from 1. The prefix is already written here, so
      // refused_count gets an empty one.
      return too_long_prefix(texts.channel_name_too_long) + "channel " + std::to_string(r.channel + 1) + ": " +
             refused_count("", r.count, chan_name_size);
    default: break;
  }
  std::string rejection;
  report_header_status(r, cursor.record(), release, collecting_sink<std::string>{rejection});
  return message_text_of(rejection.c_str());
}

headers_end report_headers_end(const qvr_case_cursor& cursor, std::int64_t file_size, qvr_release release, console& err,
                               const std::string& file) {
  const std::string why = header_end_text(cursor, release);
  const std::uint32_t cases = cursor.cases_read();
  if (cases == 0) {
    const std::string reason = !why.empty()     ? "its first header is refused (" + why + ")"
                               : file_size == 0 ? std::string("it is empty")
                               : file_size < 0  ? std::string("it holds too few bytes for a header")
                                               : "its " + std::to_string(file_size) + " bytes are too few for a header";
    err.message(file, "not a QVR file: " + reason);
    return headers_end::not_qvr;
  }
  if (why.empty()) return headers_end::clean;
  err.case_message(file, cursor.case_number(),
                   "the headers end here (" + why + "): nothing after case " + std::to_string(cases) + " is read");
  return headers_end::damaged;
}
