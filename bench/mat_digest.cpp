// A digest of each variable of a MAT level-4 file, read as it streams,
// sorted by name, so that two writers of the same variables compare equal
// whatever order they wrote them in:
//   bench_mat_digest FILE -> one line per variable: NAME TYPE ROWS COLS HASH
// HASH is an FNV-1a hash of the elements, 64 bits at a time.
#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: bench_mat_digest FILE\n");
    return 2;
  }
  std::FILE* f = std::fopen(argv[1], "rb");
  if (f == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  std::vector<std::string> lines;
  std::vector<unsigned char> chunk(std::size_t{1} << 22);
  std::int32_t h[5];
  while (std::fread(h, sizeof h, 1, f) == 1) {
    if (h[1] < 0 || h[2] < 0 || h[4] < 1 || h[4] > 64) {
      std::fprintf(stderr, "%s: a bad header after %zu variables\n", argv[1], lines.size());
      return 1;
    }
    char name[64];
    if (std::fread(name, 1, static_cast<std::size_t>(h[4]), f) != static_cast<std::size_t>(h[4])) return 1;
    name[h[4] - 1] = '\0';
    std::uint64_t left = static_cast<std::uint64_t>(h[1]) * static_cast<std::uint64_t>(h[2]) * 8 * (h[3] != 0 ? 2 : 1);
    std::uint64_t hash = 14695981039346656037ull;
    while (left > 0) {
      const std::size_t n = left < chunk.size() ? static_cast<std::size_t>(left) : chunk.size();
      if (std::fread(chunk.data(), 1, n, f) != n) {
        std::fprintf(stderr, "%s: the file ends inside %s\n", argv[1], name);
        return 1;
      }
      for (std::size_t i = 0; i < n; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, &chunk[i], 8);
        hash = (hash ^ word) * 1099511628211ull;
      }
      left -= n;
    }
    char line[160];
    std::snprintf(line, sizeof line, "%s %d %d %d %016" PRIx64, name, h[0], h[1], h[2], hash);
    lines.emplace_back(line);
  }
  std::fclose(f);
  std::sort(lines.begin(), lines.end());
  for (const std::string& l : lines) std::printf("%s\n", l.c_str());
  return 0;
}
