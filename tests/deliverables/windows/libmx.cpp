// The stand-in array library for Windows (libmx.dll): the functions the
// module imports, with the behaviour it relies on, and bookkeeping of what a
// call allocates. Plain C library calls only: no exceptions, no C++ runtime.

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "standin_win.h"

// The array goes onto the `arrays` list when made and stays there until standin_reclaim frees it
// with its buffers. Its creator fills either real or text; the other stays null from the zeroed
// allocation, which free accepts.
struct mxArray {
  mxArray* next;  // every array made since the last reclaim
  bool is_text;
  mwSize ndim;
  mwSize* dims;
  double* real;  // numel elements, zero when made
  char* text;    // is_text: the characters and a terminator
};

namespace {

// A block from mxCalloc or mxRealloc sits behind its header; the header
// keeps the payload aligned for doubles.
struct block_header {
  block_header* next;
  std::size_t size;
  double align;
};

mxArray* arrays = nullptr;
block_header* blocks = nullptr;
int faults = 0;
standin_allocation_hook allocation_hook = nullptr;
void* allocation_context = nullptr;

void before_allocation(std::size_t bytes) {
  if (allocation_hook != nullptr) allocation_hook(bytes, allocation_context);
}

[[noreturn]] void out_of_memory() {
  std::fprintf(stderr, "stand-in libmx: out of memory\n");
  std::abort();
}

void* checked_calloc(std::size_t count, std::size_t size) {
  // calloc may return null for an empty request, which would look like exhaustion, so zero counts
  // and sizes become one.
  void* p = std::calloc(count > 0 ? count : 1, size > 0 ? size : 1);
  if (p == nullptr) out_of_memory();
  return p;
}

// Unlinks a block; false when the host never handed it out.
bool unlink_block(block_header* b) {
  // Walks the links rather than the nodes, so removing the head needs no special case. b is only
  // compared, never read, which lets callers pass a pointer of unknown origin.
  for (block_header** at = &blocks; *at != nullptr; at = &(*at)->next) {
    if (*at == b) {
      *at = b->next;
      return true;
    }
  }
  return false;
}

mxArray* new_array(bool is_text, mwSize ndim, const mwSize* dims) {
  auto* a = static_cast<mxArray*>(checked_calloc(1, sizeof(mxArray)));
  a->is_text = is_text;
  a->ndim = ndim;
  a->dims = static_cast<mwSize*>(checked_calloc(ndim, sizeof(mwSize)));
  std::size_t n = 1;
  for (mwSize k = 0; k < ndim; ++k) {
    a->dims[k] = dims[k];
    // A wrapped product would leave a small buffer under large dimensions. Sizes 2 and 3 give n =
    // 6.
    if (__builtin_mul_overflow(n, dims[k], &n)) out_of_memory();
  }
  // Text arrays skip the hook and the number buffer; mxCreateString adds their characters
  // afterwards.
  if (!is_text) {
    before_allocation(n * sizeof(double));
    a->real = static_cast<double*>(checked_calloc(n, sizeof(double)));
  }
  a->next = arrays;
  arrays = a;
  return a;
}

}  // namespace

extern "C" {

std::size_t mxGetN(const mxArray* a) {
  std::size_t n = 1;
  // Every dimension after the first is folded into the columns: a 2-by-3-by-4 array gives 12.
  for (mwSize k = 1; k < a->ndim; ++k) n *= a->dims[k];
  return n;
}

int mxGetString(const mxArray* a, char* buffer, mwSize size) {
  if (!a->is_text || size == 0) return 1;
  const std::size_t n = std::strlen(a->text);
  // One byte is kept for the terminator. With size 4, "abcd" is stored as "abc" and the result is
  // 1.
  const std::size_t copied = n < size - 1 ? n : size - 1;
  std::memcpy(buffer, a->text, copied);
  buffer[copied] = '\0';
  return copied == n ? 0 : 1;
}

bool mxIsChar(const mxArray* a) { return a->is_text; }

double mxGetScalar(const mxArray* a) {
  // The cast keeps bytes above 127 positive: 0xE9 gives 233, not -23.
  if (a->is_text) return a->text[0] == '\0' ? 0.0 : static_cast<unsigned char>(a->text[0]);
  // mxGetN leaves out the first dimension, so that one is tested separately before element 0 is
  // read.
  return mxGetN(a) == 0 || a->dims[0] == 0 ? 0.0 : a->real[0];
}

mxArray* mxCreateNumericArray(mwSize ndim, const mwSize* dims, mxClassID class_id, mxComplexity complexity) {
  // A bad request is only counted; a real double array is still returned, and standin_faults
  // reports the misuse later.
  if (class_id != mxDOUBLE_CLASS || complexity != mxREAL || ndim < 2) ++faults;
  return new_array(false, ndim, dims);
}

mxArray* mxCreateDoubleMatrix(mwSize rows, mwSize columns, mxComplexity complexity) {
  const mwSize dims[2] = {rows, columns};
  return mxCreateNumericArray(2, dims, mxDOUBLE_CLASS, complexity);
}

mxArray* mxCreateString(const char* text) {
  const std::size_t n = std::strlen(text);
  // "Hi" becomes 1-by-2 and empty text 0-by-0.
  const mwSize dims[2] = {n == 0 ? 0u : 1u, n};
  mxArray* a = new_array(true, 2, dims);
  a->text = static_cast<char*>(checked_calloc(n + 1, 1));
  std::memcpy(a->text, text, n);
  return a;
}

double* mxGetPr(const mxArray* a) { return a->real; }

void* mxCalloc(std::size_t count, std::size_t size) {
  std::size_t bytes;
  // Both the product and the header added to it must fit in size_t.
  if (__builtin_mul_overflow(count, size, &bytes) || bytes > SIZE_MAX - sizeof(block_header)) out_of_memory();
  before_allocation(bytes);
  auto* b = static_cast<block_header*>(checked_calloc(1, sizeof(block_header) + bytes));
  b->size = bytes;
  b->next = blocks;
  blocks = b;
  return b + 1;
}

void* mxRealloc(void* block, std::size_t size) {
  if (block == nullptr) return mxCalloc(size, 1);
  block_header* old = static_cast<block_header*>(block) - 1;
  // The block leaves the list before realloc, which may move it and would leave a dangling link.
  // It is linked again at its new address below.
  if (!unlink_block(old)) {
    ++faults;
    return nullptr;
  }
  if (size > SIZE_MAX - sizeof(block_header)) out_of_memory();
  before_allocation(size);
  auto* b = static_cast<block_header*>(std::realloc(old, sizeof(block_header) + size));
  if (b == nullptr) out_of_memory();
  b->size = size;
  b->next = blocks;
  blocks = b;
  return b + 1;
}

void mxFree(void* block) {
  if (block == nullptr) return;
  block_header* b = static_cast<block_header*>(block) - 1;
  // An unknown pointer, such as one already freed, is counted and left alone.
  if (!unlink_block(b)) {
    ++faults;
    return;
  }
  std::free(b);
}

const mwSize* standin_dimensions(const mxArray* a, mwSize* ndim) {
  *ndim = a->ndim;
  return a->dims;
}

std::size_t standin_blocks_held() {
  std::size_t n = 0;
  for (block_header* b = blocks; b != nullptr; b = b->next) ++n;
  return n;
}

int standin_faults() { return faults; }

void standin_on_allocation(standin_allocation_hook hook, void* context) {
  allocation_hook = hook;
  allocation_context = context;
}

// Each node is unlinked before it is freed, so its next pointer is read in time. The allocation
// hook stays set.
void standin_reclaim() {
  while (blocks != nullptr) {
    block_header* b = blocks;
    blocks = b->next;
    std::free(b);
  }
  while (arrays != nullptr) {
    mxArray* a = arrays;
    arrays = a->next;
    std::free(a->dims);
    std::free(a->real);
    std::free(a->text);
    std::free(a);
  }
  faults = 0;
}

}  // extern "C"
