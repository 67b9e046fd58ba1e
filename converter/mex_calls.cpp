/*
 * Wraps host calls for raising errors, copying text inputs and making scalars; fetch_text builds
 * on fetch_whole_text and frees the temporary copy itself.
 */
#include "mex_calls.h"

#include <cstdlib>
#include <cstring>

void raise_error(const char* text) {
  mexErrMsgTxt(text);
  std::abort();  // mexErrMsgTxt does not come back; a host that did would be broken
}

char* fetch_whole_text(const mxArray* text) {
  const std::size_t chars = mxGetN(text);
  char* whole = static_cast<char*>(mxCalloc(chars + 1, 1));
  mxGetString(text, whole, static_cast<mwSize>(chars + 1));
  whole[chars] = '\0';
  return whole;
}

void fetch_text(const mxArray* text, char* buffer, std::size_t size) {
  if (size == 0) return;
  char* whole = fetch_whole_text(text);
  std::size_t n = std::strlen(whole);
  // Cuts the text to leave room for the terminator: with size 2, "verbose" becomes "v".
  if (n > size - 1) n = size - 1;
  std::memcpy(buffer, whole, n);
  buffer[n] = '\0';
  mxFree(whole);
}

mxArray* create_scalar(double value) {
  mxArray* out = mxCreateDoubleMatrix(1, 1, mxREAL);
  *mxGetPr(out) = value;
  return out;
}
