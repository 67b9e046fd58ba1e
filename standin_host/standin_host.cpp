#include "standin_host.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

#include "mex.h"

struct mxArray {
  standin::value v;
};

namespace standin {
namespace {

// Caught in call_entry; on the way there the module's frames are unwound, so its local C++ objects
// are destroyed.
struct call_error {
  std::string text;
};

// Bookkeeping of the call under way.
struct host_state {
  call_options options;
  // Blocks handed out and not yet freed, by address, with the size asked for.
  std::unordered_map<void*, std::size_t> blocks;
  std::unordered_set<mxArray*> arrays;  // created during the call
  std::string console;
  std::vector<std::string> faults;
};

// Set only while an entry point runs. It is one pointer for the whole program, so calls must not
// overlap.
host_state* current = nullptr;

host_state& state() {
  if (current == nullptr) {
    std::fprintf(stderr, "stand-in host: MATLAB function called outside a call\n");
    std::abort();
  }
  return *current;
}

[[noreturn]] void fail_call(const std::string& text) { throw call_error{text}; }

void check_size(std::size_t bytes) {
  // The hook runs before the limit is tested, so it sees refused requests too.
  if (state().options.on_allocation) state().options.on_allocation(bytes);
  if (bytes > state().options.allocation_limit) fail_call("Out of memory.");
}

double pattern_value() {
  double d;
  std::memcpy(&d, &uninitialised_pattern, sizeof d);
  return d;
}

std::size_t checked_product(std::size_t a, std::size_t b) {
  std::size_t r;
  // A wrapped product would look small and pass the limit: with 64-bit sizes, 2^33 times 2^33
  // would come out as 0.
  if (__builtin_mul_overflow(a, b, &r)) fail_call("Out of memory.");
  return r;
}

mxArray* new_array(value v) {
  auto* a = new mxArray{std::move(v)};
  // The set owns the array from here on; call_entry deletes it when the call is over.
  state().arrays.insert(a);
  return a;
}

// The count includes the directory's own entries and the descriptor that reads it. Only the
// difference of two counts means anything, and there these extras cancel.
int open_descriptors() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (readdir(d) != nullptr) ++n;
    closedir(d);
  }
  return n;
}

}  // namespace

value value::make_text(std::string t) {
  value v;
  v.is_text = true;
  // An empty text is 0 by 0, "abc" is 1 by 3.
  v.dims = {t.empty() ? 0u : 1u, t.size()};
  v.text = std::move(t);
  return v;
}

value value::make_scalar(double x) { return make_matrix({1, 1}, {x}); }

value value::make_matrix(std::vector<std::size_t> dims, std::vector<double> data) {
  value v;
  v.dims = std::move(dims);
  while (v.dims.size() < 2) v.dims.push_back(1);
  v.real.assign(data.begin(), data.end());
  if (v.real.size() != v.numel()) throw std::invalid_argument("matrix data does not match its sizes");
  return v;
}

std::size_t value::numel() const {
  std::size_t n = 1;
  for (std::size_t d : dims) n *= d;
  return n;
}

bool holds_uninitialised(const value& v) {
  // Compared as bytes, because a NaN is unequal to everything, itself included.
  for (double d : v.real)
    if (std::memcmp(&d, &uninitialised_pattern, sizeof d) == 0) return true;
  return false;
}

const value& call_result::out(std::size_t k) const {
  if (k >= outputs.size() || !outputs[k]) throw std::out_of_range("output not assigned");
  return *outputs[k];
}

call_result call_entry(entry_point entry, int nlhs, const std::vector<value>& inputs, const call_options& options) {
  host_state host;
  host.options = options;

  std::vector<std::unique_ptr<mxArray>> owned_inputs;
  std::vector<const mxArray*> prhs;
  for (const value& v : inputs) {
    owned_inputs.push_back(std::make_unique<mxArray>(mxArray{v}));
    prhs.push_back(owned_inputs.back().get());
  }
  std::vector<mxArray*> plhs(static_cast<std::size_t>(nlhs > 0 ? nlhs : 1), nullptr);

  call_result result;
  std::fflush(stdout);
  const int descriptors_before = open_descriptors();

  std::FILE* capture = nullptr;
  int saved_stdout = -1;
  if (options.capture_standard_output) {
    capture = std::tmpfile();
    saved_stdout = dup(STDOUT_FILENO);
    dup2(fileno(capture), STDOUT_FILENO);
  }

  current = &host;
  try {
    entry(nlhs, plhs.data(), static_cast<int>(prhs.size()), prhs.data());
  } catch (const call_error& e) {
    result.error = e.text;
  }
  current = nullptr;

  if (capture != nullptr) {
    std::fflush(stdout);
    dup2(saved_stdout, STDOUT_FILENO);
    close(saved_stdout);
    std::rewind(capture);
    char chunk[4096];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, capture)) > 0) result.standard_output.append(chunk, n);
    std::fclose(capture);
  }
  result.descriptors_leaked = open_descriptors() - descriptors_before;

  // Outputs pass to the caller; an error discards them, as MATLAB does.
  result.outputs.resize(plhs.size());
  for (std::size_t k = 0; k < plhs.size(); ++k) {
    if (plhs[k] == nullptr) continue;
    if (host.arrays.count(plhs[k]) == 0) {
      host.faults.push_back("output slot holds an array the call did not create");
      continue;
    }
    if (!result.error) result.outputs[k] = std::move(plhs[k]->v);
  }
  for (mxArray* a : host.arrays) delete a;

  // What the call still holds is reclaimed, as MATLAB reclaims it.
  result.blocks_left = host.blocks.size();
  for (auto& [block, size] : host.blocks) std::free(block);

  result.console = std::move(host.console);
  result.faults = std::move(host.faults);
  return result;
}

}  // namespace standin

using standin::state;

extern "C" {

std::size_t mxGetN(const mxArray* a) {
  std::size_t n = 1;
  // All dimensions after the first are folded together: 2 by 3 by 4 gives 12.
  for (std::size_t i = 1; i < a->v.dims.size(); ++i) n *= a->v.dims[i];
  return n;
}

int mxGetString(const mxArray* a, char* buffer, mwSize size) {
  if (!a->v.is_text || size == 0) return 1;
  const std::string& t = a->v.text;
  // The size includes the terminator: "abc" needs 4, and a buffer of 3 receives "ab" with the
  // result 1, unless the option asks for no copy.
  if (t.size() + 1 > size) {
    if (state().options.copy_nothing_when_text_too_long) return 1;
    std::memcpy(buffer, t.data(), size - 1);
    buffer[size - 1] = '\0';
    return 1;
  }
  std::memcpy(buffer, t.c_str(), t.size() + 1);
  return 0;
}

bool mxIsChar(const mxArray* a) { return a->v.is_text; }

double mxGetScalar(const mxArray* a) {
  if (a->v.is_text) return a->v.text.empty() ? 0.0 : static_cast<unsigned char>(a->v.text[0]);
  return a->v.real.empty() ? 0.0 : a->v.real[0];
}

mxArray* mxCreateDoubleMatrix(mwSize rows, mwSize columns, mxComplexity complexity) {
  const mwSize dims[2] = {rows, columns};
  return mxCreateNumericArray(2, dims, mxDOUBLE_CLASS, complexity);
}

mxArray* mxCreateNumericArray(mwSize ndim, const mwSize* dims, mxClassID class_id, mxComplexity complexity) {
  if (class_id != mxDOUBLE_CLASS) state().faults.push_back("array of a class other than double");
  if (complexity != mxREAL) state().faults.push_back("complex array");
  if (ndim < 2) state().faults.push_back("array of fewer than two dimensions");
  standin::value v;
  std::size_t n = 1;
  for (mwSize i = 0; i < ndim; ++i) {
    v.dims.push_back(dims[i]);
    n = standin::checked_product(n, dims[i]);
  }
  while (v.dims.size() < 2) v.dims.push_back(1);
  standin::check_size(standin::checked_product(n, sizeof(double)));
  v.real.resize(n);  // zeros from calloc
  if (state().options.fill_new_arrays_with_pattern) std::fill(v.real.begin(), v.real.end(), standin::pattern_value());
  return standin::new_array(std::move(v));
}

mxArray* mxCreateString(const char* text) { return standin::new_array(standin::value::make_text(text)); }

double* mxGetPr(const mxArray* a) { return const_cast<double*>(a->v.real.data()); }

void* mxCalloc(std::size_t count, std::size_t size) {
  const std::size_t bytes = standin::checked_product(count, size);
  standin::check_size(bytes);
  // A request for zero bytes still gets a block of its own, which can be recorded and freed like
  // the others.
  void* block = std::calloc(bytes > 0 ? bytes : 1, 1);
  if (block == nullptr) standin::fail_call("Out of memory.");
  state().blocks[block] = bytes;
  return block;
}

void* mxRealloc(void* block, std::size_t size) {
  auto& blocks = state().blocks;
  if (block != nullptr && blocks.count(block) == 0) {
    state().faults.push_back("mxRealloc of a block the host did not hand out");
    return nullptr;
  }
  // If this or the reallocation fails, the old block is still on record and call_entry frees it.
  standin::check_size(size);
  void* grown = std::realloc(block, size > 0 ? size : 1);
  if (grown == nullptr) standin::fail_call("Out of memory.");
  // Erase before insert: the block may have grown in place, and the other order would then remove
  // the new entry.
  if (block != nullptr) blocks.erase(block);
  blocks[grown] = size;
  return grown;
}

void mxFree(void* block) {
  if (block == nullptr) return;
  auto& blocks = state().blocks;
  // A block already freed is no longer on record, so a second free becomes a fault and does not
  // reach std::free.
  if (blocks.erase(block) == 0) {
    state().faults.push_back("mxFree of a block the host did not hand out");
    return;
  }
  std::free(block);
}

int mexPrintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  // Measuring the text uses up args, so the formatting pass needs its own copy.
  va_copy(again, args);
  const int n = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  if (n > 0) {
    std::string text(static_cast<std::size_t>(n), '\0');
    std::vsnprintf(text.data(), text.size() + 1, format, again);
    state().console += text;
  }
  va_end(again);
  return n;
}

void mexErrMsgTxt(const char* text) { standin::fail_call(text); }

}  // extern "C"
