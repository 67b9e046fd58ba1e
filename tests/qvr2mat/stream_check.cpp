// Reads a MAT level-4 stream on standard input as it flows, never holding a
// variable whole, and prints one line per variable:
//   NAME TYPE ROWS COLS NONZERO CHECKSUM
// NONZERO counts the elements that are not +0.0; CHECKSUM is an FNV-1a hash
// of the elements, taken 64 bits at a time. A stream that ends inside a variable, a complex
// variable or a bad name fails (status 1), so that a truncated or torn
// stream cannot pass.
#include <unistd.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Exactly n bytes, or false at the end of the stream.
bool read_exact(unsigned char* into, std::size_t n) {
  std::size_t done = 0;
  while (done < n) {
    const ssize_t got = read(STDIN_FILENO, into + done, n - done);
    if (got <= 0) return false;
    done += static_cast<std::size_t>(got);
  }
  return true;
}

}  // namespace

int main() {
  std::vector<unsigned char> chunk(std::size_t{1} << 22);
  std::uint64_t variables = 0;
  while (true) {
    std::int32_t header[5];
    unsigned char* h = reinterpret_cast<unsigned char*>(header);
    const ssize_t first = read(STDIN_FILENO, h, 1);
    if (first == 0) break;  // the stream's end between variables
    if (first < 0 || !read_exact(h + 1, sizeof header - 1)) {
      std::fprintf(stderr, "stream_check: the stream ends inside a header\n");
      return 1;
    }
    const std::int32_t type = header[0], rows = header[1], cols = header[2], imagf = header[3], namlen = header[4];
    if (rows < 0 || cols < 0 || imagf != 0 || namlen < 2 || namlen > 64) {
      std::fprintf(stderr, "stream_check: variable %" PRIu64 ": bad header\n", variables + 1);
      return 1;
    }
    char name[64];
    if (!read_exact(reinterpret_cast<unsigned char*>(name), static_cast<std::size_t>(namlen)) ||
        name[namlen - 1] != '\0') {
      std::fprintf(stderr, "stream_check: variable %" PRIu64 ": bad name\n", variables + 1);
      return 1;
    }
    std::uint64_t left = static_cast<std::uint64_t>(rows) * static_cast<std::uint64_t>(cols) * 8;
    std::uint64_t nonzero = 0;
    std::uint64_t hash = 14695981039346656037ull;
    while (left > 0) {
      const std::size_t n = left < chunk.size() ? static_cast<std::size_t>(left) : chunk.size();
      if (!read_exact(chunk.data(), n)) {
        std::fprintf(stderr, "stream_check: the stream ends inside %s\n", name);
        return 1;
      }
      for (std::size_t i = 0; i < n; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, &chunk[i], 8);
        nonzero += word != 0;
        hash = (hash ^ word) * 1099511628211ull;
      }
      left -= n;
    }
    std::printf("%s %d %d %d %" PRIu64 " %016" PRIx64 "\n", name, type, rows, cols, nonzero, hash);
    ++variables;
  }
  return 0;
}
