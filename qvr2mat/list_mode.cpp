#include "list_mode.h"

#include "case_scanner.h"
#include "input_file.h"
#include "listing.h"
#include "release_texts.h"
#include "header_report.h"
#include "text_sinks.h"

int list_cases(const run_options& options, program_io& io, console& err) {
  const release_texts& texts = texts_for(options.release);
  input_file input;
  std::string reason;
  if (!input.open(options.input, reason)) {
    err.message(options.input, module_text(texts.opening_file) + " (" + reason + ")");
    return exit_failed;
  }

  // What the module shows on its console goes to standard output, byte for
  // byte; what its header reader prints on the process's standard output
  // goes to standard error as a message, with the file's name.
  const stream_sink console_sink{io.out};
  std::int32_t style = options.verbose ? listing_verbose : listing_brief_heading;
  case_scanner scan(input.stream(), options.release);
  while (scan.next()) {
    const qvr_details& d = scan.record();
    if (d.nchan > static_cast<std::int32_t>(max_stored_channels)) {
      for (const char* line : texts.many_channels)
        if (line != nullptr) console_sink("%s", line);
    }
    print_qvr_header(d, static_cast<std::int32_t>(scan.case_number()), style, options.release, console_sink);
    if (style == listing_brief_heading) style = listing_brief_line;
    if (const char* refusal = scan.vms_refusal()) {
      std::fflush(io.out);
      err.case_message(options.input, scan.case_number(), module_text(refusal));
      return exit_failed;
    }
    scan.skip();
  }
  std::fflush(io.out);
  std::string rejection;
  report_header_status(scan.end_status(), scan.record(), options.release, capture_sink{rejection});
  if (!rejection.empty()) err.case_message(options.input, scan.case_number() + 1, module_text(rejection.c_str()));
  if (std::ferror(io.out)) {
    err.program_message("standard output: cannot write the index");
    return exit_failed;
  }
  return exit_done;
}
