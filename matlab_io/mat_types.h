// Level-4 variables of every element precision the layout has, beside the
// doubles of matlab_io.h: the type word's precision digit, writing elements
// of that precision, and reading a variable of any precision back in the
// host's byte order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <type_traits>

#include "matlab_io.h"

// The element precision: the type word's third decimal digit (the P of MOPT).
enum class mat_precision : std::int32_t {
  float64 = 0,
  float32 = 1,
  int32 = 2,
  int16 = 3,
  uint16 = 4,
  uint8 = 5,
};

constexpr std::size_t mat_element_bytes(mat_precision precision) {
  switch (precision) {
    case mat_precision::float64: return 8;
    case mat_precision::float32:
    case mat_precision::int32: return 4;
    case mat_precision::int16:
    case mat_precision::uint16: return 2;
    case mat_precision::uint8: return 1;
  }
  return 0;
}

// The precision that holds values of type T as they are.
template <typename T>
constexpr mat_precision mat_precision_of() {
  static_assert(std::is_same_v<T, double> || std::is_same_v<T, float> || std::is_same_v<T, std::int32_t> ||
                    std::is_same_v<T, std::int16_t> || std::is_same_v<T, std::uint16_t> ||
                    std::is_same_v<T, std::uint8_t>,
                "a type that a level-4 variable holds");
  if constexpr (std::is_same_v<T, float>) return mat_precision::float32;
  if constexpr (std::is_same_v<T, std::int32_t>) return mat_precision::int32;
  if constexpr (std::is_same_v<T, std::int16_t>) return mat_precision::int16;
  if constexpr (std::is_same_v<T, std::uint16_t>) return mat_precision::uint16;
  if constexpr (std::is_same_v<T, std::uint8_t>) return mat_precision::uint8;
  return mat_precision::float64;
}

// The type word of a variable written on this host with elements of the
// given precision: byte order, 0, precision, kind.
constexpr std::int32_t mat_type_word(mat_kind kind, mat_precision precision) {
  return mat_type_word(kind) + 10 * static_cast<std::int32_t>(precision);
}

// The byte orders a type word can name that this library reads (its first
// digit); VAX and Cray formats are not read.
enum class mat_byte_order : std::int32_t { little_endian = 0, big_endian = 1 };

struct mat_type {
  mat_byte_order order;
  mat_precision precision;
  std::int32_t kind;  // 0 numeric, 1 text, 2 sparse: passed through
};

// The digits of a type word; false for one that no level-4 reader here can
// take (a negative word, a byte order beyond IEEE, a nonzero second digit,
// a precision or kind digit the layout does not have).
bool mat_type_of(std::int32_t type, mat_type* out);

// Writes count elements of `precision` from values (in the host's byte order)
// after a header written by savemat_header with a type word of that
// precision; the pieces follow each other as savemat_elements' do. 0 when the
// stream took every byte, 1 when it did not. values may be null when count is 0.
[[nodiscard]] int savemat_values(std::FILE* fp, const void* values, std::size_t count, mat_precision precision);

// Reads one variable of any precision and either IEEE byte order, as loadmat
// reads a variable of doubles: the same outputs, the same limits and
// results, and arrays from malloc that the caller releases with free. The
// elements come in the host's byte order, of the precision that *type
// gives (mat_type_of); a type word it cannot take gives the result 1, with
// the header's values set and nothing allocated.
int loadmat_values(std::FILE* fp, std::int32_t* type, char* pname, std::size_t name_capacity, std::int32_t* mrows,
                   std::int32_t* ncols, std::int32_t* imagf, void** preal, void** pimag);
