// The two passes a case writer makes over the rows a front end gives it:
// the judgement of every value (the first one refused, by sample, then
// channel, then realisation; and where asked each channel's range), and the
// encoding of the values into the block's bytes, each tile of rows written
// where it goes in the file. Tiles are independent of one another, so a
// runner's workers take them in any order, each with scratch of its own;
// what comes of a pass does not depend on who ran which tile.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "qvr_output.h"
#include "sample_encoding.h"
#include "task_runner.h"
#include "write_status.h"

// A piece of a case's samples as a front end holds it: `rows` samples of
// every channel and realisation, sample s of channel c in realisation r at
// data[s * sample_stride + c * channel_stride + r * realisation_stride]
// (strides in elements, of any sign).
template <typename T>
struct sample_rows {
  const T* data;
  std::int64_t rows;
  std::ptrdiff_t sample_stride;
  std::ptrdiff_t channel_stride;
  std::ptrdiff_t realisation_stride;
};

// What the passes know of the case the rows belong to.
struct rows_case {
  std::int32_t format;  // any but the bitmap, whose bits the writer packs itself
  std::int64_t nchan;
  std::int64_t nrlzns;
  std::int64_t length;
  std::int64_t first_row;            // rows of the case written before these
  std::int64_t block_start;          // where the case's block starts in the file
  const sample_encoding* encodings;  // one for each stored channel
  bool ensemble;                     // more than 64 channels: one stored channel for all
};

// How the work is split. A tile holds about `tile_bytes` of encoded
// samples; pieces of rows smaller than two tiles stay on the caller's thread.
struct rows_work {
  const task_runner* runner;  // null: the caller's thread alone
  std::int64_t tile_bytes;
};

// Encoded samples in a tile, unless a front end asks for other tiles:
// large enough that each channel's piece goes to the file in one write that
// costs what its bytes cost, small enough that every worker's tile stays
// far under the memory a chunked writer may take.
constexpr std::int64_t default_tile_bytes = std::int64_t{2} << 20;

// A stored channel's range, as the values widen it.
struct value_range {
  double low;
  double high;
};

// The first value refused, or none. `any_value`: scaled values are judged
// only as finite, their ranges being taken from them. `ranges` (one for each
// stored channel; null when not wanted) are widened to every value when
// none is refused.
template <typename T>
write_status judge_rows(const rows_case& c, const rows_work& w, const sample_rows<T>& rows, bool any_value,
                        value_range* ranges);

// Encodes the values, judged before, and writes them into the block.
// `ranges` as for judge_rows. A failed write ends the pass; where the
// others' tiles stand then is the caller's to undo.
template <typename T>
write_status encode_rows(const rows_case& c, const rows_work& w, const sample_rows<T>& rows, qvr_output& out,
                         std::vector<unsigned char>& scratch, value_range* ranges);

extern template write_status judge_rows(const rows_case&, const rows_work&, const sample_rows<double>&, bool,
                                        value_range*);
extern template write_status judge_rows(const rows_case&, const rows_work&, const sample_rows<float>&, bool,
                                        value_range*);
extern template write_status judge_rows(const rows_case&, const rows_work&, const sample_rows<std::int8_t>&, bool,
                                        value_range*);
extern template write_status judge_rows(const rows_case&, const rows_work&, const sample_rows<std::int16_t>&, bool,
                                        value_range*);
extern template write_status judge_rows(const rows_case&, const rows_work&, const sample_rows<std::uint16_t>&, bool,
                                        value_range*);
extern template write_status judge_rows(const rows_case&, const rows_work&, const sample_rows<std::uint8_t>&, bool,
                                        value_range*);
extern template write_status encode_rows(const rows_case&, const rows_work&, const sample_rows<double>&, qvr_output&,
                                         std::vector<unsigned char>&, value_range*);
extern template write_status encode_rows(const rows_case&, const rows_work&, const sample_rows<float>&, qvr_output&,
                                         std::vector<unsigned char>&, value_range*);
extern template write_status encode_rows(const rows_case&, const rows_work&, const sample_rows<std::int8_t>&,
                                         qvr_output&, std::vector<unsigned char>&, value_range*);
extern template write_status encode_rows(const rows_case&, const rows_work&, const sample_rows<std::int16_t>&,
                                         qvr_output&, std::vector<unsigned char>&, value_range*);
extern template write_status encode_rows(const rows_case&, const rows_work&, const sample_rows<std::uint16_t>&,
                                         qvr_output&, std::vector<unsigned char>&, value_range*);
extern template write_status encode_rows(const rows_case&, const rows_work&, const sample_rows<std::uint8_t>&,
                                         qvr_output&, std::vector<unsigned char>&, value_range*);
