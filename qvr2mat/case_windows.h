// A case's samples in the order of its block (and of the MAT file's
// columns: samples, then channels, then realisations), window after window,
// read through the file's index. The index reads rectangles of the case: a
// window is cut into at most a part of a column, columns of one
// realisation, and whole realisations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "byte_source.h"
#include "case_data.h"
#include "indexed_file.h"

class case_windows {
 public:
  // Case `index` of `file`, read from `source` in values of `kind`.
  case_windows(const indexed_file& file, std::size_t index, const byte_source& source, const conversion_plan& plan,
               value_kind kind);

  // Samples [first, first + count) of the block order into out, which holds
  // count values of the kind. False where the index refuses the read (not
  // one element of the block can be had): out is then not written.
  bool read(std::int64_t first, std::int64_t count, void* out);

  // What the reads came to, in stored elements: read up to the first that
  // could not be, of all the block holds.
  case_read_result result() const { return {elements_read_ < 0 ? 0 : elements_read_, elements_wanted_}; }
  // Values read so far that are zeros because the block ended.
  std::int64_t zero_values() const { return zero_values_; }

 private:
  bool read_rectangle(std::int64_t start, std::int64_t stop, std::int64_t channel, std::int64_t channels,
                      std::int64_t realisation, std::int64_t realisations, unsigned char* out);

  const indexed_file& file_;
  std::size_t index_;
  const byte_source& source_;
  const conversion_plan& plan_;
  value_kind kind_;
  std::int64_t length_;
  std::int64_t nchan_;
  std::int64_t nrlzns_;
  std::size_t value_bytes_;
  std::vector<std::int64_t> channels_;
  std::vector<std::int64_t> realisations_;
  std::int64_t elements_read_ = -1;  // -1: nothing read yet
  std::int64_t elements_wanted_ = 0;
  std::int64_t zero_values_ = 0;
};
