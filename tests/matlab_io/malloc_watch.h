// Sees the heap requests of the code under test. The test program is linked
// with --wrap=malloc, so every call to malloc from its own objects (the MAT
// routines of the static library among them) passes through here before it
// reaches the real allocator, be that the C library's, the sanitizer's or
// valgrind's. Requests made inside shared libraries are not seen.
#ifndef QUIVLOAD_TESTS_MALLOC_WATCH_H
#define QUIVLOAD_TESTS_MALLOC_WATCH_H

#include <cstddef>
#include <vector>

// While one lives, the sizes asked of malloc are recorded in order, and the
// request with the number refuse_call (counted from 1; 0 for none) fails as
// on a machine without the memory. One at a time.
class MallocWatch {
 public:
  explicit MallocWatch(int refuse_call = 0);
  ~MallocWatch();
  MallocWatch(const MallocWatch&) = delete;
  MallocWatch& operator=(const MallocWatch&) = delete;

  // The sizes requested so far, refused ones included (the first 16).
  std::vector<std::size_t> requests() const;
};

#endif
