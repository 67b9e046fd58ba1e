// A digest of each variable of a MAT level-4 file, read as it streams,
// sorted by name, so that two writers of the same variables compare equal
// whatever order they wrote them in:
//   bench_mat_digest FILE              -> NAME TYPE ROWS COLS HASH a line
//   bench_mat_digest --as-doubles FILE -> NAME ROWS COLS HASH a line
// HASH is an FNV-1a hash of the elements as stored, 64 bits at a time; with
// --as-doubles, of each element widened to a double, so that a file of
// another element type (qvr2mat --type) compares equal to the file of
// doubles that holds the same values. The file is read in the host's byte
// order, as the program that wrote it on this host wrote it.
#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Bytes of an element by the type word's precision digit (0 double, 1
// single, 2 int32, 3 int16, 4 uint16, 5 uint8).
constexpr std::size_t element_bytes[] = {8, 4, 4, 2, 2, 1};

template <typename T>
double widened(const unsigned char* at) {
  T v;
  std::memcpy(&v, at, sizeof v);
  return static_cast<double>(v);
}

double as_double(const unsigned char* at, int precision) {
  switch (precision) {
    case 1: return widened<float>(at);
    case 2: return widened<std::int32_t>(at);
    case 3: return widened<std::int16_t>(at);
    case 4: return widened<std::uint16_t>(at);
    case 5: return widened<std::uint8_t>(at);
    default: return widened<double>(at);
  }
}

std::uint64_t mix(std::uint64_t hash, std::uint64_t word) { return (hash ^ word) * 1099511628211ull; }

}  // namespace

int main(int argc, char** argv) {
  const bool as_doubles = argc == 3 && std::strcmp(argv[1], "--as-doubles") == 0;
  if (argc != 2 && !as_doubles) {
    std::fprintf(stderr, "usage: bench_mat_digest [--as-doubles] FILE\n");
    return 2;
  }
  const char* path = argv[argc - 1];
  std::FILE* f = std::fopen(path, "rb");
  if (f == nullptr) {
    std::perror(path);
    return 1;
  }
  std::vector<std::string> lines;
  std::vector<unsigned char> chunk(std::size_t{1} << 22);
  std::int32_t h[5];
  while (std::fread(h, sizeof h, 1, f) == 1) {
    const int precision = h[0] / 10 % 10;
    if (h[0] < 0 || precision > 5 || h[1] < 0 || h[2] < 0 || h[4] < 1 || h[4] > 64) {
      std::fprintf(stderr, "%s: a bad header after %zu variables\n", path, lines.size());
      return 1;
    }
    char name[64];
    if (std::fread(name, 1, static_cast<std::size_t>(h[4]), f) != static_cast<std::size_t>(h[4])) return 1;
    name[h[4] - 1] = '\0';
    const std::size_t size = element_bytes[precision];
    std::uint64_t left =
        static_cast<std::uint64_t>(h[1]) * static_cast<std::uint64_t>(h[2]) * size * (h[3] != 0 ? 2 : 1);
    std::uint64_t hash = 14695981039346656037ull;
    // Whole elements, and whole 64-bit words of them, in every chunk.
    const std::size_t chunk_bytes = chunk.size() / 8 * 8;
    while (left > 0) {
      const std::size_t n = left < chunk_bytes ? static_cast<std::size_t>(left) : chunk_bytes;
      if (std::fread(chunk.data(), 1, n, f) != n) {
        std::fprintf(stderr, "%s: the file ends inside %s\n", path, name);
        return 1;
      }
      for (std::size_t i = 0; i < n; i += as_doubles ? size : 8) {
        std::uint64_t word = 0;
        if (as_doubles) {
          const double d = as_double(&chunk[i], precision);
          std::memcpy(&word, &d, 8);
        } else {
          std::memcpy(&word, &chunk[i], n - i < 8 ? n - i : 8);
        }
        hash = mix(hash, word);
      }
      left -= n;
    }
    char line[160];
    if (as_doubles) {
      std::snprintf(line, sizeof line, "%s %d %d %016" PRIx64, name, h[1], h[2], hash);
    } else {
      std::snprintf(line, sizeof line, "%s %d %d %d %016" PRIx64, name, h[0], h[1], h[2], hash);
    }
    lines.emplace_back(line);
  }
  std::fclose(f);
  std::sort(lines.begin(), lines.end());
  for (const std::string& l : lines) std::printf("%s\n", l.c_str());
  return 0;
}
