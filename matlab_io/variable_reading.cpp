#include "variable_reading.h"

#include <sys/types.h>

int read_variable_header(std::FILE* fp, std::int32_t* type, char* pname, std::size_t name_capacity, std::int32_t* mrows,
                         std::int32_t* ncols, std::int32_t* imagf, std::int32_t* namlen) {
  std::int32_t header[5];
  if (std::fread(header, sizeof header, 1, fp) != 1) {
    return 1;
  }
  *type = header[0];
  *mrows = header[1];
  *ncols = header[2];
  *imagf = header[3];

  // The length counts the terminator, so it is at least 1. The upper bound
  // keeps 20 + length representable as the header length.
  const std::int32_t len = header[4];
  if (len < 1 || len > INT32_MAX - mat_header_bytes ||
      static_cast<std::uint64_t>(len) > static_cast<std::uint64_t>(name_capacity)) {
    return 1;
  }
  const std::size_t n = static_cast<std::size_t>(len);
  if (std::fread(pname, 1, n, fp) != n) {
    return 1;
  }
  // Without its own terminator the name would run past the buffer in any
  // caller that treats it as text.
  if (pname[n - 1] != '\0') {
    return 1;
  }
  *namlen = len;
  return 0;
}

// Worked out in 64 bits because rows * columns can exceed 32 bits, and the
// byte size of the count can exceed even 64.
bool part_elements(std::int32_t mrows, std::int32_t ncols, std::size_t element_bytes, std::size_t* count) {
  if (mrows < 0 || ncols < 0) {
    return false;
  }
  const std::uint64_t elements = static_cast<std::uint64_t>(mrows) * static_cast<std::uint64_t>(ncols);
  if (elements > static_cast<std::uint64_t>(SIZE_MAX / element_bytes)) {
    return false;
  }
  *count = static_cast<std::size_t>(elements);
  return true;
}

stream_extent bytes_left(std::FILE* fp) {
  const off_t here = ftello(fp);
  if (here < 0 || fseeko(fp, 0, SEEK_END) != 0) {
    return {extent::unknown, 0};
  }
  const off_t end = ftello(fp);
  if (fseeko(fp, here, SEEK_SET) != 0) {
    return {extent::lost, 0};
  }
  // Some devices report positions that mean nothing (an end before the
  // current position); reading them as a plain stream is the safe course.
  if (end < here) {
    return {extent::unknown, 0};
  }
  return {extent::known, static_cast<std::uint64_t>(end - here)};
}

// A stream that holds fewer than `count` elements gets an array of what it
// holds and one element more: the read then runs into the end of the stream
// exactly as a read of the whole part would (position and end-of-file flag
// alike) and fails as a short read, without the header alone deciding how
// much memory is taken.
std::size_t elements_to_allocate(std::size_t count, const stream_extent& left, std::size_t element_bytes) {
  if (left.kind != extent::known) {
    return count;
  }
  const std::uint64_t held_plus_one = left.bytes / element_bytes + 1;
  return held_plus_one < count ? static_cast<std::size_t>(held_plus_one) : count;
}

// malloc(0) may give null, and an empty variable still hands the caller an
// array to free.
void* allocate_elements(std::size_t n, std::size_t element_bytes) {
  const std::size_t bytes = n * element_bytes;
  return std::malloc(bytes != 0 ? bytes : 1);
}

int too_big() {
  std::printf("\nError: Variable too big to load\n");
  return 1;
}
