// The outputs that can be large, behind functions so that each host can
// supply them in the way that costs it least.
#pragma once

#include <cstddef>

#include "mex.h"

// Output 1 of a recall: real double, of the sizes given (two or three of
// them). Its elements need not be set: the recall writes every one of them.
mxArray* create_output_array(int ndims, const mwSize* dims);

// A text output holding the `length` characters of text (terminated there),
// as mxCreateString makes it.
mxArray* create_text_output(const char* text, std::size_t length);

// Says that a block of the host's, `bytes` long, is about to be filled from
// its start, so that the host's memory can serve it cheaply; changes nothing
// else. Hosts that have nothing to say ignore it.
void advise_bulk_buffer(void* block, std::size_t bytes);
