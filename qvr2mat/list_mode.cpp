#include "list_mode.h"
#include "stream_walk.h"

#include "case_notes.h"
#include "case_walk.h"
#include "input_file.h"
#include "listing.h"
#include "release_texts.h"
#include "text_sink.h"

namespace {

// A stream's size, where the system cannot tell it: 0 for one that holds
// nothing, -1 for one that holds something.
std::int64_t size_of_stream(std::FILE* stream) {
  const int first = std::fgetc(stream);
  if (first == EOF) return 0;
  std::ungetc(first, stream);
  return -1;
}

}  // namespace

int list_cases(const run_options& options, program_io& io, console& err, listing_heading& heading) {
  const release_texts& texts = texts_for(options.release);
  input_file input;
  if (options.from_standard_input()) {
    // Read once, forward: the listing needs no copy of the stream.
    input.adopt(io.in, false);
  } else {
    std::string reason;
    if (!input.open(options.input, reason)) {
      err.message(options.input_name(), message_text_of(texts.opening_file) + " (" + reason + ")");
      return exit_failed;
    }
  }
  std::int64_t size = input.size();
  if (size < 0) size = size_of_stream(input.stream());

  if (heading.shown) {
    std::fprintf(io.out, "%s==> %s <==\n", heading.any_printed ? "\n" : "", options.input_name().c_str());
    heading.any_printed = true;
  }
  // What the module shows on its console goes to standard output, byte for
  // byte; what its header reader prints on the process's standard output
  // goes to standard error as a message, with the file's name.
  const stream_sink console_sink{io.out};
  std::int32_t style = options.verbose ? listing_verbose : listing_brief_heading;
  stream_walk walk(input.stream(), options.release);
  qvr_case_cursor& cursor = walk.cursor();
  const walk_end end = walk_cases(cursor, [&](qvr_case_cursor& c) {
    warn_many_channels(c.record(), options.release, console_sink);
    print_qvr_header(c.record(), static_cast<std::int32_t>(c.case_number()), style, options.release, console_sink);
    if (style == listing_brief_heading) style = listing_brief_line;
    return true;
  });
  std::fflush(io.out);
  if (end == walk_end::vms_refused) {
    err.case_message(options.input_name(), cursor.case_number(), vms_refusal_text(cursor, options.release));
    return exit_failed;
  }
  // A listing that stops at a damaged header, or of a file that is no QVR
  // file, says so and ends with status 1, as a conversion of it does.
  const headers_end how = report_headers_end(cursor, size, options.release, err, options.input_name());
  if (std::ferror(io.out)) {
    err.program_message("standard output: cannot write the index");
    return exit_failed;
  }
  return how == headers_end::clean ? exit_done : exit_failed;
}
