// The MAT level-4 reader on a memory stream: variables one after another
// until a read fails, as a caller reading a whole file would.
//
// Input: byte 0 gives the capacity of the name buffer (bits 0-5, 0 to 63)
// and whether load_header is used instead of loadmat (bit 7); the rest is the
// stream. Checked: nothing is written past the name buffer (canary bytes
// follow it), a name that is accepted is terminated inside the buffer, an
// accepted variable's arrays hold rows x columns elements (every element is
// read, so a short array shows), the imaginary output is left alone for a
// real variable, and the stream stands right after what was accepted.
// LeakSanitizer sees any array left allocated after a failure. The memory
// stream can tell how much it holds, so no header may make the reader ask for
// more than the input's size: the run has no allocation limit of its own, and
// a large request fails it (libFuzzer's malloc limit, or the sanitizer's).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fuzz_check.h"
#include "matlab_io.h"

namespace {

constexpr std::size_t canary_bytes = 16;
constexpr unsigned char canary = 0xA5;
double* const untouched = reinterpret_cast<double*>(static_cast<std::uintptr_t>(0x5eed0));

// Reads the array whole; a sum nobody can predict keeps the reads.
volatile double sink;
void touch(const double* a, std::size_t n) {
  double s = 0;
  for (std::size_t i = 0; i < n; ++i) s += a[i];
  sink = s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t capacity = data[0] & 63;
  const bool header_only = (data[0] & 0x80) != 0;
  void* bytes = std::malloc(size - 1);
  std::memcpy(bytes, data + 1, size - 1);
  std::FILE* file = fmemopen(bytes, size - 1, "rb");
  FUZZ_REQUIRE(file != nullptr, "fmemopen");

  unsigned char* buffer = static_cast<unsigned char*>(std::malloc(capacity + canary_bytes));
  char* name = reinterpret_cast<char*>(buffer);
  for (int variable = 0; variable < 64; ++variable) {
    std::memset(buffer, canary, capacity + canary_bytes);
    const long before = std::ftell(file);
    std::int32_t type = 0, rows = 0, cols = 0, imagf = 0, hdr_len = -1;
    double* real = untouched;
    double* imag = untouched;
    const int result = header_only ? load_header(file, &type, name, capacity, &rows, &cols, &imagf, &hdr_len)
                                   : loadmat(file, &type, name, capacity, &rows, &cols, &imagf, &real, &imag);
    for (std::size_t i = capacity; i < capacity + canary_bytes; ++i)
      FUZZ_REQUIRE(buffer[i] == canary, "written past the name buffer");
    if (result != 0) {
      FUZZ_REQUIRE(result == 1, "result other than 0 and 1");
      FUZZ_REQUIRE(hdr_len == -1, "header length set on failure");
      break;
    }
    FUZZ_REQUIRE(std::memchr(name, '\0', capacity) != nullptr, "name not terminated inside the buffer");
    // The stored name length, in the host's byte order like every word.
    std::int32_t namlen;
    std::memcpy(&namlen, static_cast<const unsigned char*>(bytes) + before + 16, sizeof namlen);
    const long after = std::ftell(file);
    if (header_only) {
      FUZZ_REQUIRE(hdr_len == 20 + namlen && after - before == hdr_len, "header length and stream position");
      continue;  // the stream now stands on the elements, read as the next header
    }
    FUZZ_REQUIRE(rows >= 0 && cols >= 0, "accepted negative sizes");
    const std::size_t count = static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols);
    FUZZ_REQUIRE(real != untouched && real != nullptr, "no real part handed out");
    touch(real, count);
    std::size_t parts = 1;
    if (imagf != 0) {
      FUZZ_REQUIRE(imag != untouched && imag != nullptr, "no imaginary part handed out");
      touch(imag, count);
      std::free(imag);
      parts = 2;
    } else {
      FUZZ_REQUIRE(imag == untouched, "imaginary output written for a real variable");
    }
    std::free(real);
    const std::size_t stored = 20 + static_cast<std::size_t>(namlen) + 8 * count * parts;
    FUZZ_REQUIRE(static_cast<std::size_t>(after - before) == stored, "stream not right after the variable");
  }
  std::free(buffer);
  std::fclose(file);
  std::free(bytes);
  return 0;
}
