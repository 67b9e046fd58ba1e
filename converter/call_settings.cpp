#include "call_settings.h"

#include "build_release.h"

namespace {

constexpr call_settings index_settings(bool list_headers, std::int32_t list_style) {
  call_settings s;
  s.recall = false;
  s.list_headers = list_headers;
  s.list_style = list_style;
  s.collect_comments = true;
  return s;
}

constexpr call_settings brief_index = index_settings(true, listing_brief_heading);
constexpr call_settings verbose_index = index_settings(true, listing_verbose);
constexpr call_settings quiet_index = index_settings(false, 0);

// The case number, truncated toward zero; not a number, or outside the
// 32-bit range, gives the most negative value, which no case ever reaches.
std::int32_t case_number_from(double value) {
  if (!(value > -2147483649.0 && value < 2147483648.0)) return INT32_MIN;
  return static_cast<std::int32_t>(value);
}

call_request request_for(int nrhs, const mxArray* const prhs[], const char option[2]) {
  if (nrhs == 1) return {brief_index};
  if (nrhs != 2) return {};  // three or more inputs: a recall that wants no case
  if (mxIsChar(prhs[1])) {
    if (option[0] == 'v') return {verbose_index};
    if (option[0] == 'q') return {quiet_index};
    return {{}, module_texts.bad_option};
  }
  call_settings recall;
  recall.wanted_case = case_number_from(mxGetScalar(prhs[1]));
  if (recall.wanted_case == 0) return {recall, module_texts.case_zero};
  return {recall};
}

}  // namespace

call_request settings_for(int nlhs, int nrhs, const mxArray* const prhs[], const char option[2]) {
  call_request request = request_for(nrhs, prhs, option);
  if (nlhs < 2) request.settings.collect_comments = false;
  return request;
}
