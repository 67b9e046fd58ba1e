// Length of a text held in a fixed field: up to its terminator, never past
// max_chars (a field filled to the brim is still read safely).
#pragma once

#include <cstddef>

inline std::size_t bounded_length(const char* text, std::size_t max_chars) {
  std::size_t n = 0;
  while (n < max_chars && text[n] != '\0') ++n;
  return n;
}
