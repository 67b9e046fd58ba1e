// The large outputs through the array library, as MATLAB hosts are given it.
#include "output_array.h"

#include "build_release.h"

mxArray* create_output_array(int ndims, const mwSize* dims) {
  if constexpr (build_release == qvr_release::v05_04) {
    (void)ndims;
    return mxCreateDoubleMatrix(dims[0], dims[1], mxREAL);
  } else {
    return mxCreateNumericArray(static_cast<mwSize>(ndims), dims, mxDOUBLE_CLASS, mxREAL);
  }
}

mxArray* create_text_output(const char* text, std::size_t) { return mxCreateString(text); }

void advise_bulk_buffer(void*, std::size_t) {}
