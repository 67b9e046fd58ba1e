// The MEX entry point: one call of quivload in the workspace.
#include <cstdio>

#include "call_settings.h"
#include "case_scan.h"
#include "decode.h"
#include "listing.h"
#include "messages.h"
#include "mex.h"
#include "mex_calls.h"
#include "module_state.h"
#include "qvr_file.h"
#include "qvr_details.h"

namespace {

// The case number, truncated toward zero; not a number, or outside the
// 32-bit range, gives the most negative value, which no case ever reaches.
std::int32_t case_number_from(double value) {
  if (!(value > -2147483649.0 && value < 2147483648.0)) return INT32_MIN;
  return static_cast<std::int32_t>(value);
}

}  // namespace

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  call_settings settings;

  if (nrhs == 0) {
    quivload_help();
    return;
  }
  if (nlhs > 6) raise_error(converter_texts.too_many_outputs);
  if (!mxIsChar(prhs[0])) raise_error(converter_texts.name_not_text);

  // An option's text is fetched before the file is opened and judged after
  // the open. Fetching takes memory from the host, and a host that runs out
  // ends the call there: no stream may be open at that moment.
  char option[2] = {'\0', '\0'};
  if (nrhs == 2 && mxIsChar(prhs[1])) fetch_text(prhs[1], option, sizeof option);

  // The whole name, however long, is what gets opened.
  char* name = fetch_whole_text(prhs[0]);
  qvr_file_name = name;
  std::FILE* file = open_qvr_file(name);
  if (file == nullptr) raise_error(converter_texts.opening_file);

  if (nrhs == 1) {
    settings = {-1, false, true, 2, true};
  } else if (nrhs == 2) {
    if (mxIsChar(prhs[1])) {
      settings.collect_comments = true;
      if (option[0] == 'v' && option[1] == '\0')
        settings = {-1, false, true, 1, true};
      else if (option[0] == 'q' && option[1] == '\0')
        settings = {-1, false, false, 0, true};
      else
        close_and_raise(file, converter_texts.bad_option);
    } else {
      settings.wanted_case = case_number_from(mxGetScalar(prhs[1]));
      settings.collect_comments = false;
      if (settings.wanted_case == 0) close_and_raise(file, converter_texts.case_zero);
    }
  }
  if (nlhs < 2) settings.collect_comments = false;

  qvr_details record{};  // zero-filled: every text field starts terminated
  scan_cases(settings, file, record, plhs);  // closes the file on every path
  qvr_file_name = nullptr;
  mxFree(name);
  if (!settings.recall) return;

  if (nlhs >= 2) plhs[1] = mxCreateString(record.comment);
  if (nlhs >= 3) plhs[2] = create_scalar(static_cast<double>(record.incr));
  if (nlhs >= 4) plhs[3] = mxCreateString(record.domain_name);
  if (nlhs >= 5) plhs[4] = channel_name_text(record);
  if (nlhs >= 6) plhs[5] = create_scalar(static_cast<double>(record.start));
}
