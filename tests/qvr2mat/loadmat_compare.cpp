// Reads every MAT file that compare_with_module.m checked with matlab_io's
// own reader (loadmat_values, which takes every element precision), and
// compares each variable exactly (type word, shape, the bits of every
// element in its stored type, every character code) with what the module
// returned, as the .expected files of the work folder record it.
//   loadmat_compare WORK_FOLDER
#include <dirent.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "mat_types.h"

namespace {

// One variable line of an .expected file, ready to compare: check_file turns kind and precision
// into the type word it wants and holds bits against element_bits.
struct expected_variable {
  mat_kind kind;
  mat_precision precision;
  std::int32_t rows;
  std::int32_t cols;
  std::vector<std::uint64_t> bits;  // each element's bits in its precision; a text's codes as doubles' bits
};

// How the .expected files name each stored type.
struct stored_type {
  const char* name;
  mat_precision precision;
  bool hex;  // elements written as their bits in hex, not as decimal numbers
};
// "char" is not in this table: read_expected gives texts float64 before it searches here.
constexpr stored_type stored_types[] = {
    {"double", mat_precision::float64, true}, {"single", mat_precision::float32, true},
    {"int16", mat_precision::int16, false},   {"uint16", mat_precision::uint16, false},
    {"uint8", mat_precision::uint8, false},
};

// Element k's bits, zero-extended: the same on hosts of either byte order.
std::uint64_t element_bits(const void* elements, std::size_t k, mat_precision precision) {
  switch (precision) {
    case mat_precision::float64: {
      std::uint64_t b;
      // Copying the representation keeps apart what == would not, such as 0.0 and -0.0, and lets
      // two NaNs with the same bits agree.
      std::memcpy(&b, static_cast<const double*>(elements) + k, sizeof b);
      return b;
    }
    case mat_precision::float32: {
      std::uint32_t b;
      std::memcpy(&b, static_cast<const float*>(elements) + k, sizeof b);
      return b;
    }
    // The signed types pass through the unsigned type of their own width first: an int16 of -1
    // gives 65535, not 64 set bits.
    case mat_precision::int32: return static_cast<std::uint32_t>(static_cast<const std::int32_t*>(elements)[k]);
    case mat_precision::int16: return static_cast<std::uint16_t>(static_cast<const std::int16_t*>(elements)[k]);
    case mat_precision::uint16: return static_cast<const std::uint16_t*>(elements)[k];
    case mat_precision::uint8: return static_cast<const std::uint8_t*>(elements)[k];
  }
  return 0;
}

using expected_file = std::map<std::string, expected_variable>;

// Turns a character code into what element_bits gives for a float64 element: code 65 becomes
// 0x4050400000000000, the bits of 65.0.
std::uint64_t bits_of(double d) {
  std::uint64_t b;
  std::memcpy(&b, &d, sizeof b);
  return b;
}

// Adds one .expected file to files. A line "file PATH" opens a section, and the lines after it
// give name, kind, rows, cols and then the elements, so a section line must come first. Words end
// at white space, so names and paths can hold none.
void read_expected(const std::string& path, std::map<std::string, expected_file>& files) {
  std::ifstream in(path);
  std::string line;
  expected_file* current = nullptr;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string what, name;
    words >> what >> name;
    if (what == "file") {
      // The pointer stays good while more files are added, because a std::map does not move its
      // elements.
      current = &files[name];
      continue;
    }
    std::string kind;
    expected_variable v{};
    words >> kind >> v.rows >> v.cols;
    v.kind = kind == "char" ? mat_kind::text : mat_kind::numeric;
    // These defaults serve texts, whose kind matches no row of stored_types.
    v.precision = mat_precision::float64;
    bool hex = true;
    for (const stored_type& t : stored_types) {
      if (kind == t.name) {
        v.precision = t.precision;
        hex = t.hex;
      }
    }
    std::string value;
    while (words >> value) {
      if (v.kind == mat_kind::text) {
        v.bits.push_back(bits_of(std::strtod(value.c_str(), nullptr)));
      } else if (hex) {
        v.bits.push_back(std::strtoull(value.c_str(), nullptr, 16));
      } else {
        // int16 elements as their 16 bits, as element_bits gives them.
        const long long n = std::strtoll(value.c_str(), nullptr, 10);
        // An int16 of -2 becomes 65534. Widened straight to 64 bits it would be
        // 18446744073709551614 and could not match.
        v.bits.push_back(v.precision == mat_precision::int16 ? static_cast<std::uint16_t>(n)
                                                             : static_cast<std::uint64_t>(n));
      }
    }
    (*current)[name] = v;
  }
}

int failures = 0;

// Reports and returns, so one run can list several mismatches; main turns the count into the exit
// status.
void fail(const std::string& where, const std::string& what) {
  std::fprintf(stderr, "FAILED: %s: %s\n", where.c_str(), what.c_str());
  ++failures;
}

// Reads the variables of one MAT file in turn and returns how many distinct names it read, or 0 if
// the file does not open.
std::size_t check_file(const std::string& path, const expected_file& expected) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) {
    fail(path, "cannot open");
    return 0;
  }
  std::map<std::string, bool> seen;
  while (true) {
    // Looking one byte ahead tells the proper end of the file, between two variables, from a
    // variable that breaks off, which loadmat_values has to report.
    const int c = std::fgetc(f);
    if (c == EOF) break;
    std::ungetc(c, f);
    std::int32_t type, rows, cols, imagf;
    char name[64];
    void* real = nullptr;
    void* imag = nullptr;
    if (loadmat_values(f, &type, name, sizeof name, &rows, &cols, &imagf, &real, &imag) != 0) {
      fail(path, "loadmat failed after " + std::to_string(seen.size()) + " variables");
      // Variables behind the failed one are not reached, so the last loop reports them as absent
      // too.
      break;
    }
    const std::string where = path + ": " + name;
    const auto it = expected.find(name);
    if (it == expected.end()) {
      fail(where, "not expected");
    } else {
      const expected_variable& e = it->second;
      if (type != mat_type_word(e.kind, e.precision)) fail(where, "type word " + std::to_string(type));
      if (imagf != 0) fail(where, "complex");
      if (rows != e.rows || cols != e.cols) fail(where, "shape " + std::to_string(rows) + "x" + std::to_string(cols));
      const std::size_t n = static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols);
      if (n == e.bits.size()) {
        for (std::size_t k = 0; k < n; ++k)
          if (element_bits(real, k, e.precision) != e.bits[k]) {
            // Elements count from 1 in the message, and only the first difference of a variable is
            // reported.
            fail(where, "element " + std::to_string(k + 1) + " differs");
            break;
          }
      }
    }
    seen[name] = true;
    std::free(real);
  }
  std::fclose(f);
  // The loop above finds what the file has beyond the record; this one finds what the record has
  // beyond the file.
  for (const auto& [name, v] : expected)
    if (!seen.count(name)) fail(path, "has no variable " + name);
  return seen.size();
}

}  // namespace

// Exit status 0 means that everything agreed, 1 that something differed, and 2 that the comparison
// could not start.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: loadmat_compare WORK_FOLDER\n");
    return 2;
  }
  std::map<std::string, expected_file> files;
  DIR* d = opendir(argv[1]);
  if (d == nullptr) {
    std::perror(argv[1]);
    return 2;
  }
  while (dirent* e = readdir(d)) {
    const std::string n = e->d_name;
    // The suffix has 9 characters; asking for more than 9 also keeps n.size() - 9 from wrapping
    // around.
    if (n.size() > 9 && n.compare(n.size() - 9, 9, ".expected") == 0)
      read_expected(std::string(argv[1]) + "/" + n, files);
  }
  closedir(d);
  // A folder without records would otherwise pass with nothing compared.
  if (files.empty()) {
    std::fprintf(stderr, "no .expected files in %s\n", argv[1]);
    return 2;
  }
  std::size_t variables = 0;
  // The paths are opened as the "file" lines give them, so relative ones count from the current
  // directory, not from WORK_FOLDER.
  for (const auto& [path, expected] : files) variables += check_file(path, expected);
  if (failures > 0) return 1;
  std::printf("loadmat read %zu variables of %zu files as the module gives them\n", variables, files.size());
  return 0;
}
