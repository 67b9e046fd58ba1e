#include "matlab_io.h"

#include <sys/types.h>

#include <cstdlib>

namespace {

const std::int32_t header_bytes = 20;

// Steps shared by loadmat and load_header: the header block, then the name.
// The four header values are stored as soon as the block is in, so that a
// caller can still see what it was looking at when the name turns out bad.
int read_header(std::FILE* fp, std::int32_t* type, char* pname, std::size_t name_capacity, std::int32_t* mrows,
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
  if (len < 1 || len > INT32_MAX - header_bytes ||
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

// Elements of one part (real or imaginary), or refused: a negative count, or
// one whose byte size the host cannot address. Worked out in 64 bits because
// rows * columns can exceed 32 bits, and 8 * count can exceed even 64.
bool part_elements(std::int32_t mrows, std::int32_t ncols, std::size_t* count) {
  if (mrows < 0 || ncols < 0) {
    return false;
  }
  const std::uint64_t elements = static_cast<std::uint64_t>(mrows) * static_cast<std::uint64_t>(ncols);
  if (elements > static_cast<std::uint64_t>(SIZE_MAX / sizeof(double))) {
    return false;
  }
  *count = static_cast<std::size_t>(elements);
  return true;
}

// How many bytes a stream still holds after its position.
enum class extent {
  known,    // in `bytes`
  unknown,  // the stream cannot tell: a pipe, a terminal, a device
  lost,     // the look-up moved the stream and it could not be put back
};
struct stream_extent {
  extent kind;
  std::uint64_t bytes;
};

// Seeks to the end and back to where the stream stood. Any stream that can
// seek answers, memory streams included; one that cannot is left untouched.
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

// Elements to allocate for a part of `count` elements. A stream that holds
// fewer gets an array of what it holds and one element more: the read then
// runs into the end of the stream exactly as a read of the whole part would
// (position and end-of-file flag alike) and fails as a short read, without
// the header alone deciding how much memory is taken.
std::size_t elements_to_allocate(std::size_t count, const stream_extent& left) {
  if (left.kind != extent::known) {
    return count;
  }
  const std::uint64_t held_plus_one = left.bytes / sizeof(double) + 1;
  return held_plus_one < count ? static_cast<std::size_t>(held_plus_one) : count;
}

// malloc(0) may give null, and an empty variable still hands the caller an
// array to free.
double* allocate_elements(std::size_t n) {
  const std::size_t bytes = n * sizeof(double);
  return static_cast<double*>(std::malloc(bytes != 0 ? bytes : 1));
}

int too_big() {
  std::printf("\nError: Variable too big to load\n");
  return 1;
}

}  // namespace

int load_header(std::FILE* fp, std::int32_t* type, char* pname, std::size_t name_capacity, std::int32_t* mrows,
                std::int32_t* ncols, std::int32_t* imagf, std::int32_t* hdr_len) {
  std::int32_t namlen = 0;
  if (read_header(fp, type, pname, name_capacity, mrows, ncols, imagf, &namlen) != 0) {
    return 1;
  }
  *hdr_len = header_bytes + namlen;
  return 0;
}

int loadmat(std::FILE* fp, std::int32_t* type, char* pname, std::size_t name_capacity, std::int32_t* mrows,
            std::int32_t* ncols, std::int32_t* imagf, double** preal, double** pimag) {
  std::int32_t namlen = 0;
  if (read_header(fp, type, pname, name_capacity, mrows, ncols, imagf, &namlen) != 0) {
    return 1;
  }

  std::size_t count = 0;
  if (!part_elements(*mrows, *ncols, &count)) {
    *preal = nullptr;
    return too_big();
  }
  // An empty variable needs no look-up, and so does not move the stream.
  stream_extent left{extent::unknown, 0};
  if (count != 0) {
    left = bytes_left(fp);
    if (left.kind == extent::lost) {
      *preal = nullptr;
      return 1;
    }
  }

  std::size_t room = elements_to_allocate(count, left);
  double* real = allocate_elements(room);
  *preal = real;
  if (real == nullptr) {
    return too_big();
  }
  if (std::fread(real, sizeof(double), room, fp) != count) {
    std::free(real);
    return 1;
  }
  if (*imagf == 0) {
    return 0;
  }

  // What the real part took is no longer there. A file that grew since the
  // look-up may have given more than it then held, hence the floor at 0.
  if (left.kind == extent::known) {
    const std::uint64_t taken = static_cast<std::uint64_t>(count) * sizeof(double);
    left.bytes = left.bytes > taken ? left.bytes - taken : 0;
  }
  room = elements_to_allocate(count, left);
  double* imag = allocate_elements(room);
  *pimag = imag;
  if (imag == nullptr) {
    std::free(real);
    return too_big();
  }
  if (std::fread(imag, sizeof(double), room, fp) != count) {
    std::free(imag);
    std::free(real);
    return 1;
  }
  return 0;
}
