// Output 1 in Octave. Octave copies an array that a MEX module made itself
// when it takes it as an output; one made by Octave's own zeros() is handed
// over as it is. For the large arrays of a recall that saves a full copy.
#include <cstddef>

#include "mex.h"
#include "output_array.h"

mxArray* create_output_array(int ndims, const mwSize* dims) {
  mxArray* sizes[3] = {nullptr, nullptr, nullptr};
  for (int i = 0; i < ndims; ++i) sizes[i] = mxCreateDoubleScalar(static_cast<double>(dims[i]));
  mxArray* out = nullptr;
  mexCallMATLAB(1, &out, ndims, sizes, "zeros");
  for (int i = 0; i < ndims; ++i) mxDestroyArray(sizes[i]);
  return out;
}
