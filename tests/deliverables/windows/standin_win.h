// The Windows stand-in host's own functions, beside the MATLAB functions of
// mex.h that its libmx.dll and libmex.dll implement: what the host program
// needs to read outputs, run a call and reclaim what the call left.
#pragma once

#include <cstddef>

#include "mex.h"

extern "C" {

// libmx.dll
// The sizes of an array: *ndim of them.
const mwSize* standin_dimensions(const mxArray* array, mwSize* ndim);
// mxCalloc and mxRealloc blocks not yet released with mxFree.
std::size_t standin_blocks_held();
// Misuse seen since the last reclaim: frees of blocks the host did not hand
// out, arrays of a class other than double or complex ones.
int standin_faults();
// Releases every block and every array, inputs and outputs included, as
// MATLAB does at the end of a call; clears the fault count.
void standin_reclaim();
// Calls hook(bytes, context) before each allocation the module asks for
// (mxCalloc, mxRealloc, a new numeric array); a null hook stops that.
typedef void (*standin_allocation_hook)(std::size_t bytes, void* context);
void standin_on_allocation(standin_allocation_hook hook, void* context);

// libmex.dll
typedef void (*standin_entry)(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);
// Runs one call of entry. Gives the text raised with mexErrMsgTxt, or null
// when the call returned normally.
const char* standin_call(standin_entry entry, int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);
// Everything mexPrintf showed since the last clear.
const char* standin_console();
void standin_clear_console();
}
