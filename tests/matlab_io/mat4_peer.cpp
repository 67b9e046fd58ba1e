// Test helper for checking level-4 files against another program.
//
//   mat4_peer write FILE          writes with savemat the variables that
//                                 octave_check_savemat.m and scipy_check.py expect
//   mat4_peer write-pieces FILE   writes with savemat_header, savemat_elements and
//                                 savemat_text the variables that
//                                 octave_check_pieces.m and scipy_check.py expect
//   mat4_peer read FILE           reads every variable with loadmat and prints it
//
// The read output is one line per item, so a test can compare it as text:
//   var <name> type <t> rows <r> cols <c> imagf <f>
//   re <value> ...        (column order, %.17g so that values survive exactly)
//   im <value> ...        (complex variables only)
//   text <string>         (when the type word's last digit marks text)
#include "matlab_io.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

int write_file(const char* path) {
  std::FILE* fp = std::fopen(path, "wb");
  if (fp == nullptr) {
    std::perror(path);
    return 1;
  }
  const std::int32_t numeric = mat_type_word(mat_kind::numeric);
  const std::int32_t text = mat_type_word(mat_kind::text);

  // [1 -2.5 0.1; 4 1e300 -6], stored column by column.
  const double a[] = {1.0, 4.0, -2.5, 1e300, 0.1, -6.0};
  savemat(fp, numeric, "a", 2, 3, 0, a, nullptr);

  // [1+2i 3-0.5i; -4i 7]
  const double z_re[] = {1.0, 0.0, 3.0, 7.0};
  const double z_im[] = {2.0, -4.0, -0.5, 0.0};
  savemat(fp, numeric, "z", 2, 2, 1, z_re, z_im);

  const char* message = "Hello, Octave!";
  std::vector<double> codes;
  for (const char* p = message; *p != '\0'; ++p) {
    codes.push_back(static_cast<unsigned char>(*p));
  }
  savemat(fp, text, "s", 1, static_cast<std::int32_t>(codes.size()), 0, codes.data(), nullptr);

  const double scalar[] = {-0.25};
  savemat(fp, numeric, "scalar_value", 1, 1, 0, scalar, nullptr);

  return std::fclose(fp) == 0 ? 0 : 1;
}

// Writes values in pieces of the given sizes, over and over until all are out.
bool write_in_pieces(std::FILE* fp, const std::vector<double>& values, const std::vector<std::size_t>& sizes) {
  std::size_t done = 0;
  for (std::size_t i = 0; done < values.size(); ++i) {
    const std::size_t left = values.size() - done;
    const std::size_t n = sizes[i % sizes.size()] < left ? sizes[i % sizes.size()] : left;
    if (savemat_elements(fp, values.data() + done, n) != 0) {
      return false;
    }
    done += n;
  }
  return true;
}

int write_pieces_file(const char* path) {
  std::FILE* fp = std::fopen(path, "wb");
  if (fp == nullptr) {
    std::perror(path);
    return 1;
  }
  const std::int32_t numeric = mat_type_word(mat_kind::numeric);
  bool ok = true;

  // [0.5 -1; 2 1e-300; -3.25 7]
  ok = ok && savemat_header(fp, numeric, "m", 3, 2, 0) == 0;
  ok = ok && write_in_pieces(fp, {0.5, 2.0, -3.25, -1.0, 1e-300, 7.0}, {1, 4});

  // [1+2i 3-0.5i; -4i 7]: real part, then imaginary part, one piece across both.
  ok = ok && savemat_header(fp, numeric, "z", 2, 2, 1) == 0;
  ok = ok && write_in_pieces(fp, {1.0, 0.0, 3.0, 7.0, 2.0, -4.0, -0.5, 0.0}, {3, 2});

  ok = ok && savemat_text(fp, "t", "Written in pieces") == 0;
  ok = ok && savemat_text(fp, "e", "") == 0;
  ok = ok && savemat_text(fp, "u", "caf\xC3\xA9") == 0;

  // reshape(0:2999, 1000, 3) / 8 - 100, in pieces of 7 elements.
  std::vector<double> many(3000);
  for (std::size_t k = 0; k < many.size(); ++k) {
    many[k] = static_cast<double>(k) / 8.0 - 100.0;
  }
  ok = ok && savemat_header(fp, numeric, "many", 1000, 3, 0) == 0;
  ok = ok && write_in_pieces(fp, many, {7});

  // zeros(0, 3): the header and name alone.
  ok = ok && savemat_header(fp, numeric, "none", 0, 3, 0) == 0;

  const bool closed = std::fclose(fp) == 0;
  if (!ok || !closed) {
    std::fprintf(stderr, "%s: not every byte was written\n", path);
    return 1;
  }
  return 0;
}

void print_values(const char* tag, const double* v, std::size_t n) {
  std::printf("%s", tag);
  for (std::size_t i = 0; i < n; ++i) {
    std::printf(" %.17g", v[i]);
  }
  std::printf("\n");
}

int read_file(const char* path) {
  std::FILE* fp = std::fopen(path, "rb");
  if (fp == nullptr) {
    std::perror(path);
    return 1;
  }
  int status = 0;
  for (;;) {
    // A clean end of file is the end of the variables; anything else that
    // stops loadmat is a failure.
    const int next = std::fgetc(fp);
    if (next == EOF) {
      break;
    }
    std::ungetc(next, fp);

    std::int32_t type, rows, cols, imagf;
    char name[256];
    double* re = nullptr;
    double* im = nullptr;
    if (loadmat(fp, &type, name, sizeof name, &rows, &cols, &imagf, &re, &im) != 0) {
      std::fprintf(stderr, "loadmat failed\n");
      status = 1;
      break;
    }
    const std::size_t n = static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols);
    std::printf("var %s type %d rows %d cols %d imagf %d\n", name, type, rows, cols, imagf);
    print_values("re", re, n);
    if (imagf != 0) {
      print_values("im", im, n);
      std::free(im);
    }
    if (type % 10 == 1) {
      std::string str(n + 1, '\0');
      matc_str_cnv(&str[0], re, static_cast<std::int32_t>(n));
      std::printf("text %s\n", str.c_str());
    }
    std::free(re);
  }
  std::fclose(fp);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "write") == 0) {
    return write_file(argv[2]);
  }
  if (argc == 3 && std::strcmp(argv[1], "write-pieces") == 0) {
    return write_pieces_file(argv[2]);
  }
  if (argc == 3 && std::strcmp(argv[1], "read") == 0) {
    return read_file(argv[2]);
  }
  std::fprintf(stderr, "usage: %s write|write-pieces|read FILE\n", argv[0]);
  return 2;
}
