// The outputs that can be large, behind functions so that each host can
// supply them in the way that costs it least.
#pragma once

#include <cstddef>

#include "mex.h"

// Output 1 of a recall: real double, of the sizes given (two or three of
// them). Its elements need not be set: the recall writes every one of them.
mxArray* create_output_array(int ndims, const mwSize* dims);

// A text output written in place as it grows: storage from the host, made
// into the output at the end.
struct text_output {
  char* text = nullptr;  // capacity characters; the ones written end in a terminator
  std::size_t capacity = 0;
  mxArray* array = nullptr;  // the host's array the characters live in, where they do
};

// Room for `capacity` characters, the first `used` of them kept. Only
// address space is promised: a page is first touched when it is written.
void reserve_text_output(text_output& out, std::size_t used, std::size_t capacity);

// The output holding the first `length` characters (a terminator follows
// them); the storage is handed over or released.
mxArray* finish_text_output(text_output& out, std::size_t length);
