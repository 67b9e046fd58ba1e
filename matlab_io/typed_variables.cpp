/*
 * Loads and stores level-4 variables in their stored element type, without converting to double.
 * Loading reads the header and name, takes the element size from the type word, reads the parts
 * into malloc arrays that the caller frees, then reverses bytes in place if the file's order
 * differs from the host's. Writing puts out elements as they lie in memory, so the type word
 * written before them must name the host's order.
 */
#include <cstdlib>

#include "mat_types.h"
#include "variable_reading.h"

namespace {

constexpr std::int32_t most_precision_digit = 5;
constexpr std::int32_t most_kind_digit = 2;

mat_byte_order host_order() { return mat_host_big_endian ? mat_byte_order::big_endian : mat_byte_order::little_endian; }

// Reverses the bytes of each of count elements of `size` bytes.
void swap_elements(void* values, std::size_t count, std::size_t size) {
  auto* bytes = static_cast<unsigned char*>(values);
  for (std::size_t i = 0; i < count; ++i) {
    unsigned char* e = bytes + i * size;
    for (std::size_t lo = 0, hi = size - 1; lo < hi; ++lo, --hi) {
      const unsigned char b = e[lo];
      e[lo] = e[hi];
      e[hi] = b;
    }
  }
}

}  // namespace

// Splits the decimal digits: 1030 gives order 1, precision 3 and kind 0, while 1130 is refused for
// its hundreds digit. *out is set only on success.
bool mat_type_of(std::int32_t type, mat_type* out) {
  if (type < 0 || type > 1999) return false;
  const std::int32_t order = type / 1000;
  const std::int32_t zero = type / 100 % 10;
  const std::int32_t precision = type / 10 % 10;
  const std::int32_t kind = type % 10;
  if (zero != 0 || precision > most_precision_digit || kind > most_kind_digit) return false;
  *out = {static_cast<mat_byte_order>(order), static_cast<mat_precision>(precision), kind};
  return true;
}

int savemat_values(std::FILE* fp, const void* values, std::size_t count, mat_precision precision) {
  // An empty piece may come with a null array, which fwrite must not see.
  if (count == 0) return 0;
  return std::fwrite(values, mat_element_bytes(precision), count, fp) == count ? 0 : 1;
}

int loadmat_values(std::FILE* fp, std::int32_t* type, char* pname, std::size_t name_capacity, std::int32_t* mrows,
                   std::int32_t* ncols, std::int32_t* imagf, void** preal, void** pimag) {
  std::int32_t namlen = 0;
  if (read_variable_header(fp, type, pname, name_capacity, mrows, ncols, imagf, &namlen) != 0) return 1;
  mat_type t{};
  // Refused before any array is allocated; the header values and name are already stored.
  if (!mat_type_of(*type, &t)) return 1;
  const std::size_t size = mat_element_bytes(t.precision);
  if (read_variable_parts(fp, *mrows, *ncols, *imagf, size, preal, pimag) != 0) return 1;
  if (t.order != host_order() && size > 1) {
    // The counts were checked by the read.
    const std::size_t count = static_cast<std::size_t>(*mrows) * static_cast<std::size_t>(*ncols);
    swap_elements(*preal, count, size);
    // For a real variable the read left *pimag unset, so it must not be followed.
    if (*imagf != 0) swap_elements(*pimag, count, size);
  }
  return 0;
}
