#include "list_mode.h"

#include "case_notes.h"
#include "forward_stream.h"
#include "indexed_file.h"
#include "input_file.h"
#include "listing.h"
#include "message_text.h"
#include "text_sink.h"

namespace {

// Lists what the index holds, as the module's console shows it, and says
// how its headers ended.
int list_index(const indexed_file& file, const fault_report& opened, const run_options& options, program_io& io,
               console& err) {
  // What the module shows on its console goes to standard output, byte for
  // byte; what its header reader prints on the process's standard output
  // goes to standard error as a message, with the file's name.
  const stream_sink console_sink{io.out};
  std::int32_t style = options.verbose ? listing_verbose : listing_brief_heading;
  qvr_details d;
  for (std::size_t at = 0; at < file.size(); ++at) {
    file.fill(at, d);
    warn_many_channels(d, options.release, console_sink);
    print_qvr_header(d, static_cast<std::int32_t>(at + 1), style, options.release, console_sink);
    if (style == listing_brief_heading) style = listing_brief_line;
  }
  std::fflush(io.out);
  int status = exit_done;
  const char* refusal = file.size() > 0 ? file.not_carried(file.size() - 1) : nullptr;
  if (refusal != nullptr) {
    err.case_message(options.input_name(), static_cast<std::uint32_t>(file.size()), message_text_of(refusal));
    status = exit_failed;
  } else if (opened.fault != input_fault::none) {
    // A listing of a file that is no QVR file, or that could not be read
    // whole, says so and ends with status 1, as a conversion of it does.
    err.message(options.input_name(), fault_text(opened));
    status = exit_failed;
  } else if (file.end().fault != input_fault::none) {
    // So does one that stops at a damaged header.
    err.case_message(options.input_name(), file.end_case(), fault_text(file.end()));
    status = exit_failed;
  }
  if (std::ferror(io.out)) {
    err.program_message("standard output: cannot write the index");
    return exit_failed;
  }
  return status;
}

void print_heading(const run_options& options, program_io& io, listing_heading& heading) {
  if (!heading.shown) return;
  std::fprintf(io.out, "%s==> %s <==\n", heading.any_printed ? "\n" : "", options.input_name().c_str());
  heading.any_printed = true;
}

}  // namespace

int list_cases(const run_options& options, program_io& io, console& err, listing_heading& heading) {
  indexed_file file;
  if (options.from_standard_input()) {
    // Read once, forward: a listing needs no copy of the stream.
    const forward_stream in(io.in);
    print_heading(options, io, heading);
    const fault_report opened = file.open(in.source(), options.release);
    return list_index(file, opened, options, io, err);
  }
  input_file input;
  const fault_report refused = input.open(options.input);
  if (refused.fault != input_fault::none) {
    err.message(options.input_name(), fault_text(refused));
    return exit_failed;
  }
  print_heading(options, io, heading);
  const fault_report opened = file.open(input.source(), options.release);
  return list_index(file, opened, options, io, err);
}
