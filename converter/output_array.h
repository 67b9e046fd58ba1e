// Creation of output 1, behind one function so that each host can supply the
// array in the way that costs it least. The array is real double, of the
// sizes given (two or three of them). Its elements need not be set: the
// recall writes every one of them.
#pragma once

#include "mex.h"

mxArray* create_output_array(int ndims, const mwSize* dims);
