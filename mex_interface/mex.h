// The MEX interface: the array and MEX functions the module calls, as the
// hosts it is built against here provide them (the stand-in host, and the
// hosts of the platform deliverables). Written from what the module relies
// on; it is not any platform's header. The Octave builds use Octave's own.
#pragma once

#include <cstddef>

typedef std::size_t mwSize;

struct mxArray;

enum mxClassID { mxDOUBLE_CLASS = 6 };
enum mxComplexity { mxREAL = 0, mxCOMPLEX = 1 };

extern "C" {
std::size_t mxGetN(const mxArray* array);
int mxGetString(const mxArray* array, char* buffer, mwSize size);
bool mxIsChar(const mxArray* array);
double mxGetScalar(const mxArray* array);
mxArray* mxCreateDoubleMatrix(mwSize rows, mwSize columns, mxComplexity complexity);
mxArray* mxCreateNumericArray(mwSize ndim, const mwSize* dims, mxClassID class_id, mxComplexity complexity);
mxArray* mxCreateString(const char* text);
double* mxGetPr(const mxArray* array);
void* mxCalloc(std::size_t count, std::size_t size);
void* mxRealloc(void* block, std::size_t size);
void mxFree(void* block);
int mexPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void mexErrMsgTxt(const char* text);

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);
}
