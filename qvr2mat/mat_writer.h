// MAT level-4 variables written one after another on a stream, with every
// write checked: the first failure is kept, with the system's reason, and
// nothing more is written after it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "mat_types.h"

class mat_writer {
 public:
  explicit mat_writer(std::FILE* stream) : stream_(stream) {}

  void scalar(const std::string& name, double value);
  void row(const std::string& name, const double* values, std::int32_t count);
  void text(const std::string& name, const char* text);

  // A numeric matrix in pieces: the header, then rows x columns elements of
  // its precision in column order over as many calls as the caller likes.
  void matrix_header(const std::string& name, std::int32_t rows, std::int32_t columns,
                     mat_precision precision = mat_precision::float64);
  void elements(const double* values, std::size_t count);
  void values(const void* values, std::size_t count, mat_precision precision);

  // A text of `length` characters in pieces, shaped as the module's texts
  // are (1 x n, and 0 x 0 when empty). False when the length does not fit
  // a level-4 header.
  bool text_header(const std::string& name, std::uint64_t length);
  void text_piece(const char* characters, std::size_t count);

  bool ok() const { return ok_; }
  // The reason of the first failure ("No space left on device").
  const std::string& failure() const { return failure_; }

 private:
  void check(int result);
  void fail(int error_number);

  std::FILE* stream_;
  bool ok_ = true;
  std::string failure_;
};
