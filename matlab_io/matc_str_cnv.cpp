#include "matlab_io.h"

void matc_str_cnv(char* str, const double* codes, std::int32_t count) {
  for (std::int32_t i = 0; i < count; ++i) {
    const double code = codes[i];
    // Converting NaN, an infinity or an out-of-range value to an integer
    // is undefined, so such codes get a visible placeholder instead. It is
    // not 0, so the text keeps its length. The comparisons are false for
    // NaN, which is what sends it to the placeholder.
    if (!(code >= -2147483648.0 && code <= 2147483647.0)) {
      str[i] = '?';
      continue;
    }
    const std::int32_t value = static_cast<std::int32_t>(code);
    str[i] = static_cast<char>(static_cast<unsigned char>(static_cast<std::uint32_t>(value) & 0xFFu));
  }
  str[count > 0 ? count : 0] = '\0';
}
