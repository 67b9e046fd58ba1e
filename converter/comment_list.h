// Output 2 of an index: each case's "%3i: " prefix and comment, joined by
// '|'. The storage comes from the host. Its first block is sized from the
// first entry and the file's size, and it grows geometrically beyond that,
// so that the file is closed and opened again around an allocation only a
// few times in a whole index.
#pragma once

#include <cstddef>
#include <cstdint>

#include "case_prefix.h"
#include "mex.h"
#include "output_array.h"
#include "qvr_file.h"

class comment_list {
 public:
  void add(qvr_file& file, std::uint32_t case_number, const char* comment);

  // The list as a text output, its storage released; a file with no case
  // gives the empty text.
  mxArray* release_as_output();

 private:
  text_output storage_;
  case_prefix prefix_;
  std::size_t size_ = 0;  // the text and its terminator, 0 before the first entry
};
