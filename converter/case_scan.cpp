#include "case_scan.h"

#include <cstring>

#include "case_data.h"
#include "decode.h"
#include "listing.h"
#include "messages.h"
#include "mex_calls.h"
#include "module_state.h"
#include "qvr_file.h"

namespace {

// Output 2 of an index: each case's "%3i: " prefix and comment, joined by
// '|'. The storage grows geometrically, so that the file is closed and opened
// again around an allocation (qvr_file.h) only a few times in a whole index.
struct comment_list {
  char* text = nullptr;
  std::size_t size = 0;      // comment_list_size: the text and its terminator, 0 before the first entry
  std::size_t capacity = 0;  // bytes allocated

  void add(std::FILE*& file, std::uint32_t case_number, const char* comment) {
    char prefix[24];
    const std::size_t prefix_chars =
        static_cast<std::size_t>(std::sprintf(prefix, "%3i: ", static_cast<int>(case_number)));
    const std::size_t comment_chars = std::strlen(comment);
    const bool first = text == nullptr;
    const std::size_t at = first ? 0 : size;  // after the old terminator's place, which becomes '|'
    const std::size_t needed = at + prefix_chars + comment_chars + 1;
    if (needed > capacity) {
      std::size_t grown = capacity < 4096 ? 4096 : capacity;
      while (grown < needed) grown *= 2;
      text = static_cast<char*>(first ? calloc_with_file_closed(file, grown, 1)
                                      : realloc_with_file_closed(file, text, grown));
      capacity = grown;
    }
    if (!first) text[size - 1] = '|';
    std::memcpy(text + at, prefix, prefix_chars);
    std::memcpy(text + at + prefix_chars, comment, comment_chars + 1);
    size = needed;
  }

  // A file with no case gives the empty text.
  mxArray* release_as_output() {
    mxArray* out = mxCreateString(text != nullptr ? text : "");
    if (text != nullptr) mxFree(text);
    text = nullptr;
    size = capacity = 0;
    return out;
  }
};

void warn_many_channels() {
  for (const char* line : converter_texts.many_channels)
    if (line != nullptr) mexPrintf("%s", line);
}

}  // namespace

void scan_cases(call_settings& settings, std::FILE*& file, qvr_details& record,
                mxArray* plhs[]) {
  comment_list comments;
  case_num = 0;
  const std::uint32_t wanted = static_cast<std::uint32_t>(settings.wanted_case);

  while (case_num < wanted) {
    ++case_num;
    if (read_qvr_details(file, record) == -1) break;

    if (record.nchan > static_cast<std::int32_t>(max_stored_channels)) warn_many_channels();
    if (settings.list_headers) {
      print_qvr_header(record, static_cast<std::int32_t>(case_num), settings.list_style);
      if (settings.list_style == 2) settings.list_style = 3;
    }
    if (settings.collect_comments) comments.add(file, case_num, record.comment);

    if (record.version == 1) {
      if (const char* message = vms_format_message(record.format)) close_and_raise(file, message);
    }

    if (settings.recall && case_num == wanted) {
      if (!output_fits_host(record)) close_and_raise(file, converter_texts.case_too_large);
      if (read_qvr_case(record, file) == 0) close_and_raise(file, converter_texts.reading_data);
      // The file has given all it will: close it before the output array is
      // made, so that a host failing that allocation leaves no stream open.
      close_file(file);
      plhs[0] = decode_qvr_case(record);
      return;
    }
    skip_qvr_case(record, file);
  }

  if (settings.recall) close_and_raise(file, converter_texts.error_reading_file);

  // Closed before the outputs are made, for the same reason as in a recall.
  close_file(file);
  plhs[0] = create_scalar(static_cast<double>(case_num - 1));
  if (settings.collect_comments) plhs[1] = comments.release_as_output();
}
