// The large outputs in Octave. Octave copies an array that a MEX module made
// itself when it takes it as an output, while one made by an Octave function
// is handed over as it is: for the large arrays of a recall, and the comment
// list of an index of many cases, that saves a full copy. The companion function __quivload_array__, installed beside
// the module, makes the array without zeroing it (the recall writes every element); Octave's built-in zeros comes next.
// Either is looked up on the user's path, where anything may stand under those names, so what comes back is checked
// before a sample is written to it; the array library's own array is the last resort.
#include <cstddef>
#include <cstring>

#include "conversion_threads.h"
#include "copy_on_workers.h"
#include "mex.h"
#include "output_array.h"

namespace {

// Sizes compared without trailing singletons beyond the second, as Octave
// drops them.
int significant_dims(int ndims, const mwSize* dims) {
  while (ndims > 2 && dims[ndims - 1] == 1) --ndims;
  return ndims;
}

bool has_dims(const mxArray* a, int ndims, const mwSize* dims) {
  const int wanted = significant_dims(ndims, dims);
  const int got = significant_dims(static_cast<int>(mxGetNumberOfDimensions(a)), mxGetDimensions(a));
  if (got != wanted) return false;
  const mwSize* got_dims = mxGetDimensions(a);
  for (int i = 0; i < wanted; ++i)
    if (got_dims[i] != dims[i]) return false;
  return true;
}

bool is_wanted_array(const mxArray* a, int ndims, const mwSize* dims) {
  return a != nullptr && mxIsDouble(a) && !mxIsComplex(a) && !mxIsSparse(a) && has_dims(a, ndims, dims) &&
         mxGetPr(a) != nullptr;
}

bool is_wanted_text(const mxArray* a, int ndims, const mwSize* dims) {
  return a != nullptr && mxIsChar(a) && has_dims(a, ndims, dims) && mxGetChars(a) != nullptr;
}

// Calls an Octave function for the array; null when it fails or gives
// anything but the array asked for.
template <typename Wanted>
mxArray* array_from(const char* function, int nargs, mxArray* args[], int ndims, const mwSize* dims, Wanted wanted) {
  mxArray* out = nullptr;
  if (mxArray* failure = mexCallMATLABWithTrap(1, &out, nargs, args, function)) {
    mxDestroyArray(failure);
    return nullptr;
  }
  if (wanted(out, ndims, dims)) return out;
  if (out != nullptr) mxDestroyArray(out);
  return nullptr;
}

}  // namespace

mxArray* create_output_array(int ndims, const mwSize* dims) {
  // builtin ("zeros", ...) reaches Octave's own zeros past any zeros.m on the path.
  mxArray* args[4] = {mxCreateString("zeros"), nullptr, nullptr, nullptr};
  for (int i = 0; i < ndims; ++i) args[i + 1] = mxCreateDoubleScalar(static_cast<double>(dims[i]));

  mxArray* out = array_from("__quivload_array__", ndims, args + 1, ndims, dims, &is_wanted_array);
  if (out == nullptr) out = array_from("builtin", ndims + 1, args, ndims, dims, &is_wanted_array);
  if (out == nullptr) out = mxCreateNumericArray(static_cast<mwSize>(ndims), dims, mxDOUBLE_CLASS, mxREAL);

  for (mxArray* a : args)
    if (a != nullptr) mxDestroyArray(a);
  return out;
}

namespace {

// A char row of `capacity` characters made by the companion function, or
// null. The companion gives large blocks huge pages itself.
mxArray* companion_text(std::size_t capacity) {
  const mwSize dims[2] = {1, static_cast<mwSize>(capacity)};
  mxArray* args[3] = {mxCreateDoubleScalar(1.0), mxCreateDoubleScalar(static_cast<double>(capacity)),
                      mxCreateString("char")};
  mxArray* array = array_from("__quivload_array__", 3, args, 2, dims, &is_wanted_text);
  for (mxArray* a : args) mxDestroyArray(a);
  return array;
}

// A short text costs less through the array library than through calls.
constexpr std::size_t worth_a_companion = std::size_t{1} << 16;

}  // namespace

void reserve_text_output(text_output& out, std::size_t used, std::size_t capacity) {
  // Octave's characters are bytes, as the text's are.
  static_assert(sizeof(mxChar) == 1, "Octave's mxChar is one byte");
  if (capacity >= worth_a_companion) {
    if (mxArray* array = companion_text(capacity)) {
      char* text = reinterpret_cast<char*>(mxGetChars(array));
      if (used > 0) std::memcpy(text, out.text, used);
      if (out.array != nullptr) {
        mxDestroyArray(out.array);
      } else if (out.text != nullptr) {
        mxFree(out.text);
      }
      out = {text, capacity, array};
      return;
    }
  }
  if (out.array != nullptr) {  // the companion failed to grow its own array
    char* text = static_cast<char*>(mxCalloc(capacity, 1));
    std::memcpy(text, out.text, used);
    mxDestroyArray(out.array);
    out = {text, capacity, nullptr};
    return;
  }
  char* block = out.text != nullptr ? out.text : static_cast<char*>(mxCalloc(1, 1));
  out.text = static_cast<char*>(mxRealloc(block, capacity));
  out.capacity = capacity;
}

mxArray* finish_text_output(text_output& out, std::size_t length) {
  mxArray* result = nullptr;
  if (out.array != nullptr) {
    // An array of exactly the text's length: Octave would copy a part of a
    // larger one into an array of its own when it is assigned anyway.
    result = length > 0 ? companion_text(length) : nullptr;
    if (result != nullptr) {
      // Spread over threads: the new array's pages are all fresh.
      task_runner threads;
      copy_on_workers(mxGetChars(result), out.text, length, module_task_runner(threads));
    } else {
      result = mxCreateString(out.text);
    }
    mxDestroyArray(out.array);
  } else {
    result = mxCreateString(out.text);
    mxFree(out.text);
  }
  out = text_output{};
  return result;
}
