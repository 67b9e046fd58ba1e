/* mx_string(TEXT) returns mxCreateString of TEXT's characters: the text as a
   MEX function, the converter among them, hands it to Octave. */
#include "mex.h"

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  char text[1024];
  (void)nlhs;
  if (nrhs != 1 || !mxIsChar(prhs[0]) || mxGetString(prhs[0], text, sizeof text) != 0) {
    mexErrMsgTxt("mx_string: one text of fewer than 1024 characters");
  }
  plhs[0] = mxCreateString(text);
}
