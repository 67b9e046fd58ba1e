// The walk over a file's cases.
#pragma once

#include <cstdio>

#include "call_settings.h"
#include "mex.h"
#include "qvr_details.h"

// Reads every header up to the wanted case. In index mode it assigns
// outputs 1 and 2, closes the file and the call is done. In recall mode it
// comes back after the wanted case has been decoded into output 1, with the
// file closed and the record holding that case's header.
void scan_cases(call_settings& settings, std::FILE*& file, qvr_details& record,
                mxArray* plhs[]);
