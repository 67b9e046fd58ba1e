// Where the module's texts go: the host's console, where the user reads
// them, and the process's standard output, which takes the header
// reader's rejections (a MATLAB user does not see them on the console). Each passes a text and its arguments on
// unformatted, so the host formats it as it formats every text.
#pragma once

#include <cstdio>

#include "mex.h"

struct console_sink {
  template <typename... Args>
  int operator()(const char* format, Args... args) const {
    return mexPrintf(format, args...);
  }
};

struct standard_output_sink {
  template <typename... Args>
  int operator()(const char* format, Args... args) const {
    return std::printf(format, args...);
  }
};
