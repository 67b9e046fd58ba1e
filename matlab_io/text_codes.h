// A text variable's elements: each character as its code, 0 to 255, in
// doubles, which is how a MATLAB character array is stored in a level-4
// file. Written in small pieces, so that no text needs a copy of its own
// size in doubles.
#pragma once

#include <cstddef>
#include <cstdio>

// Writes the codes of count characters, after a text header written by
// savemat_header. Nonzero when a write failed; nothing is written after it.
[[nodiscard]] int savemat_text_codes(std::FILE* fp, const char* characters, std::size_t count);
