// Writing cases: a header through the header writer, then the data block in
// any of the five formats, from doubles, floats or the stored types, whole
// or in pieces, so that a case larger than memory can be written. Every
// write is judged before any of it reaches the file (texts that fit their
// fields, values the format holds exactly, or within half a step for
// scaled codes), and every write to the file is checked; a case not
// written to its end is not kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string_view>
#include <vector>

#include "case_data.h"
#include "qvr_details.h"
#include "qvr_output.h"
#include "row_passes.h"
#include "sample_encoding.h"
#include "task_runner.h"
#include "write_status.h"

// What a case's header says, as a front end gives it. Sizes are 64-bit so
// that a size a header cannot hold is refused, not wrapped.
struct case_description {
  std::int32_t version = 2;  // 2, or 3 for realisations and a dimension count
  std::int32_t ndim = 2;     // version 3: 2, or 3 (length by channels by realisations)
  std::int64_t nrlzns = 1;
  std::int64_t nchan = 0;
  std::int64_t length = 0;
  std::int32_t format = 2;
  std::string_view domain_name;
  std::string_view comment;
  float incr = 1.0f;
  float start = 0.0f;
  // A header number as a front end holds it, rounded to float32 once; one
  // that float32 cannot hold is refused. Set `incr`/`start` instead when
  // they are float32 already.
  double incr_wide = 0;
  double start_wide = 0;
  bool wide_numbers = false;
  // None (every name empty), one per channel, or for an ensemble (more than
  // 64 channels) one, or one per channel all alike.
  const std::string_view* names = nullptr;
  std::size_t name_count = 0;
  // The channels' ranges, counted as the names are; none: the data's
  // minimum and maximum (0 and 0 for a channel without samples). The
  // scaled format codes into them.
  const double* mins = nullptr;
  const double* maxs = nullptr;
  std::size_t range_count = 0;
};

// One case at a time, into an open output. Given a runner, large pieces
// of rows are judged and encoded on its workers, tile by tile (row_passes.h).
class case_writer {
 public:
  explicit case_writer(qvr_output& out, const task_runner* runner = nullptr,
                       std::int64_t tile_bytes = default_tile_bytes);
  ~case_writer() { drop(); }
  case_writer(const case_writer&) = delete;
  case_writer& operator=(const case_writer&) = delete;

  // Judges the description and writes the header. `values`: physical (the
  // values a reader gives back) or stored (for scaled, the codes; the other
  // formats read the same either way).
  write_status begin(const case_description& desc, sample_values values = sample_values::physical);

  // The next rows of every channel and realisation (row mode), or the next
  // samples in the block's own order, sample fastest, then channel, then
  // realisation (block mode); a case takes one mode. Each call is judged
  // whole before any of it is written; a refused or failed call leaves the
  // case as it was before it.
  template <typename T>
  write_status write_rows(const sample_rows<T>& rows);
  template <typename T>
  write_status write_samples(const T* values, std::int64_t count);
  // The rest of the case as zero bytes, which the file need not store.
  write_status write_zeros();

  // A whole case at once: the description and every value judged before
  // anything is written, the ranges of scaled values taken from the data
  // where none are given.
  template <typename T>
  write_status write_whole(const case_description& desc, const sample_rows<T>& rows,
                           sample_values values = sample_values::physical);

  // Completes the case: every sample must have been written; the ranges
  // taken from the data go into the header. A case short of its samples is
  // cut off the file and refused.
  write_status end();
  // Cuts the open case off the file.
  void drop();

  bool case_open() const { return open_; }
  // Where the open case's data block starts in the file.
  std::int64_t block_offset() const { return block_start_; }
  // Samples per channel written so far (row mode), or samples of the block.
  std::int64_t written() const { return written_; }

 private:
  write_status prepare(const case_description& desc, sample_values values, bool whole_case);
  write_status start();
  template <typename T>
  write_status judge_rows(const sample_rows<T>& rows, bool take_ranges);
  rows_case rows_case_for(sample_encoding* encodings) const;
  template <typename T>
  write_status put_rows(const sample_rows<T>& rows);
  template <typename T>
  write_status put_run(std::int64_t first, const T* values, std::ptrdiff_t stride, std::int64_t count,
                       std::int32_t slot);
  write_status put_bits(std::int64_t first_bit, std::int64_t count);
  write_status write_header();
  sample_encoding encoding_for(std::int32_t slot) const;
  std::int32_t slot_of(std::int64_t channel) const;

  qvr_output& out_;
  rows_work work_;
  bool open_ = false;
  qvr_details details_{};
  sample_values values_ = sample_values::physical;
  bool ranges_given_ = false;
  bool block_mode_ = false;
  bool rows_mode_ = false;
  std::int64_t nrlzns_ = 0, nchan_ = 0, length_ = 0;
  std::int64_t samples_ = 0;  // every sample of the case
  std::int64_t case_start_ = 0, block_start_ = 0, block_bytes_ = 0;
  std::int64_t written_ = 0;
  double low_[max_stored_channels];
  double high_[max_stored_channels];
  std::vector<unsigned char> scratch_;
  // Bytes of bits that runs so far have filled in part: byte -> (bits, mask).
  std::map<std::int64_t, std::pair<unsigned char, unsigned char>> partial_bytes_;
};

// case_writer::write_whole on a writer of its own.
template <typename T>
write_status write_case(qvr_output& out, const case_description& desc, const sample_rows<T>& rows,
                        sample_values values = sample_values::physical, const task_runner* runner = nullptr);

// The description alone, as begin() judges it (nothing written).
write_status judge_case_description(const case_description& desc, sample_values values, bool whole_case);

// The value types front ends hold: double, float, the stored integer types,
// and bytes (of bits, or small integers).
extern template write_status case_writer::write_whole(const case_description&, const sample_rows<double>&,
                                                      sample_values);
extern template write_status case_writer::write_whole(const case_description&, const sample_rows<float>&,
                                                      sample_values);
extern template write_status case_writer::write_whole(const case_description&, const sample_rows<std::int8_t>&,
                                                      sample_values);
extern template write_status case_writer::write_whole(const case_description&, const sample_rows<std::int16_t>&,
                                                      sample_values);
extern template write_status case_writer::write_whole(const case_description&, const sample_rows<std::uint16_t>&,
                                                      sample_values);
extern template write_status case_writer::write_whole(const case_description&, const sample_rows<std::uint8_t>&,
                                                      sample_values);
extern template write_status case_writer::write_rows(const sample_rows<double>&);
extern template write_status case_writer::write_rows(const sample_rows<float>&);
extern template write_status case_writer::write_rows(const sample_rows<std::int8_t>&);
extern template write_status case_writer::write_rows(const sample_rows<std::int16_t>&);
extern template write_status case_writer::write_rows(const sample_rows<std::uint16_t>&);
extern template write_status case_writer::write_rows(const sample_rows<std::uint8_t>&);
extern template write_status case_writer::write_samples(const double*, std::int64_t);
extern template write_status case_writer::write_samples(const float*, std::int64_t);
extern template write_status case_writer::write_samples(const std::int8_t*, std::int64_t);
extern template write_status case_writer::write_samples(const std::int16_t*, std::int64_t);
extern template write_status case_writer::write_samples(const std::uint16_t*, std::int64_t);
extern template write_status case_writer::write_samples(const std::uint8_t*, std::int64_t);
extern template write_status write_case(qvr_output&, const case_description&, const sample_rows<double>&, sample_values,
                                        const task_runner*);
extern template write_status write_case(qvr_output&, const case_description&, const sample_rows<float>&, sample_values,
                                        const task_runner*);
extern template write_status write_case(qvr_output&, const case_description&, const sample_rows<std::int8_t>&,
                                        sample_values, const task_runner*);
extern template write_status write_case(qvr_output&, const case_description&, const sample_rows<std::int16_t>&,
                                        sample_values, const task_runner*);
extern template write_status write_case(qvr_output&, const case_description&, const sample_rows<std::uint16_t>&,
                                        sample_values, const task_runner*);
extern template write_status write_case(qvr_output&, const case_description&, const sample_rows<std::uint8_t>&,
                                        sample_values, const task_runner*);
