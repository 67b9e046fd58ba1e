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

void reserve_text_output(text_output& out, std::size_t used, std::size_t capacity) {
  (void)used;
  // A host's mxCalloc may write every byte it hands out, while mxRealloc
  // leaves the new part as it is: a large first block is taken in two
  // steps, so that its pages are touched only as the text fills them.
  constexpr std::size_t first_block = 4096;
  char* block = out.text != nullptr ? out.text : static_cast<char*>(mxCalloc(first_block, 1));
  out.text = capacity > first_block || out.capacity != 0 ? static_cast<char*>(mxRealloc(block, capacity)) : block;
  out.capacity = capacity;
}

mxArray* finish_text_output(text_output& out, std::size_t) {
  mxArray* result = mxCreateString(out.text);
  mxFree(out.text);
  out = text_output{};
  return result;
}
