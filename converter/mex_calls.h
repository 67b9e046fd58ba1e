// The few wrappers the converter puts around the host's MEX functions.
#pragma once

#include <cstddef>

#include "mex.h"

// Ends the call with text as its error; never returns.
[[noreturn]] void raise_error(const char* text);

// A 1-by-1 real double.
mxArray* create_scalar(double value);

// Copies at most size - 1 characters of a text input and a terminator into
// buffer, on every host (some hosts copy nothing at all when the text does
// not fit).
void fetch_text(const mxArray* text, char* buffer, std::size_t size);

// The whole text of an input, terminated, in memory from mxCalloc.
char* fetch_whole_text(const mxArray* text);
