// The MEX entry point: one call of quivload in the workspace.
#include "build_release.h"
#include "call_settings.h"
#include "case_scan.h"
#include "case_texts.h"
#include "listing.h"
#include "mex.h"
#include "mex_calls.h"
#include "module_sinks.h"
#include "qvr_file.h"
#include "recall.h"

namespace {

// The stored channel names joined by '|'.
mxArray* channel_name_output(const qvr_details& d) {
  char* text = static_cast<char*>(mxCalloc(channel_name_text_size, 1));
  channel_name_text(d, text);
  mxArray* result = mxCreateString(text);
  mxFree(text);
  return result;
}

// Outputs 2 to 6 of a recall, as many as were asked for.
void assign_recall_outputs(int nlhs, mxArray* plhs[], const qvr_details& record) {
  if (nlhs >= 2) plhs[1] = mxCreateString(record.comment);
  if (nlhs >= 3) plhs[2] = create_scalar(static_cast<double>(record.incr));
  if (nlhs >= 4) plhs[3] = mxCreateString(record.domain_name);
  if (nlhs >= 5) plhs[4] = channel_name_output(record);
  if (nlhs >= 6) plhs[5] = create_scalar(static_cast<double>(record.start));
}

// The help screen of a call without inputs, on the console.
void quivload_help() { print_help_screen(build_release, console_sink{}); }

}  // namespace

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  if (nrhs == 0) {
    quivload_help();
    return;
  }
  if (nlhs > 6) raise_error(module_texts.too_many_outputs);
  if (!mxIsChar(prhs[0])) raise_error(module_texts.name_not_text);

  // An option's text is fetched before the file is opened and judged after
  // the open. Fetching takes memory from the host, and a host that runs out
  // ends the call there: no stream may be open at that moment.
  char option[2] = {'\0', '\0'};
  if (nrhs == 2 && mxIsChar(prhs[1])) fetch_text(prhs[1], option, sizeof option);

  // The whole name, however long, is what gets opened.
  char* name = fetch_whole_text(prhs[0]);
  qvr_file file;
  if (!open_qvr_file(file, name)) raise_error(module_texts.opening_file);

  call_request request = settings_for(nlhs, nrhs, prhs, option);
  if (request.refusal != nullptr) close_and_raise(file, request.refusal);

  qvr_case_cursor cursor(*file.reader, build_release, &file.blocks);
  scan_result scan = scan_cases(request.settings, file, cursor);
  mxArray* samples = request.settings.recall ? recall_case(cursor, file) : nullptr;
  // The file has given all it will: closed before any output is made, so
  // that a host failing that allocation leaves no stream open.
  close_file(file);
  mxFree(name);

  if (request.settings.recall) {
    plhs[0] = samples;
    assign_recall_outputs(nlhs, plhs, cursor.record());
  } else {
    plhs[0] = create_scalar(static_cast<double>(scan.cases));
    if (request.settings.collect_comments) plhs[1] = scan.comments.release_as_output();
  }
}
