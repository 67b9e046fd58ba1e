// What a call asks of the case scan, fixed from its inputs.
#pragma once

#include <cstdint>

#include "listing.h"
#include "mex.h"

struct call_settings {
  std::int32_t wanted_case = -1;  // compared with the case counter as unsigned: -1 is never reached
  bool recall = true;             // off: index mode
  bool list_headers = false;
  std::int32_t list_style = listing_brief_heading;
  bool collect_comments = false;  // the comment list of output 2
};

// The settings a call's inputs ask for, or the text of the error that
// refuses them (raised once the file, already open, is closed).
struct call_request {
  call_settings settings;
  const char* refusal = nullptr;
};

// option: the first character of a text second input, fetched before the
// file was opened (a host that runs out of memory fetching it ends the call
// there, with no stream open).
call_request settings_for(int nlhs, int nrhs, const mxArray* const prhs[], const char option[2]);
