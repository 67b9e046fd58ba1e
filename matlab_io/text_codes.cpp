/*
 * Converts text to doubles piece by piece through one stack buffer and stops at the first failed
 * write.
 */
#include "text_codes.h"

#include "matlab_io.h"

namespace {

constexpr std::size_t codes_per_piece = 256;

}  // namespace

int savemat_text_codes(std::FILE* fp, const char* characters, std::size_t count) {
  double codes[codes_per_piece];
  for (std::size_t done = 0; done < count;) {
    const std::size_t n = count - done < codes_per_piece ? count - done : codes_per_piece;
    // Going through unsigned char keeps high bytes positive: 0xE9 becomes 233, not -23.
    for (std::size_t i = 0; i < n; ++i) codes[i] = static_cast<unsigned char>(characters[done + i]);
    if (savemat_elements(fp, codes, n) != 0) return 1;
    done += n;
  }
  return 0;
}
