// A case's data block: converting its samples into a caller's array of
// doubles, or of the other types front ends offer. Passing over a block
// is the case cursor's (case_cursor.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "byte_source.h"
#include "qvr_details.h"
#include "task_runner.h"

// What reading a case's block came to, in stored elements (bytes for BITMAP).
// Samples past the elements read stand as if their bytes were zero.
struct case_read_result {
  std::int64_t elements_read;    // from the block's start, up to the first that could not be read
  std::int64_t elements_wanted;  // all the block holds; 0 when it holds nothing a read can take

  bool short_read() const { return elements_read != elements_wanted; }
};

// What a read of the case will come to when the file holds `remaining`
// bytes from the block's start (-1: it cannot tell, and a whole read is
// assumed). A front end asks before it makes the array: no output is made
// for a block the file holds nothing of, and the short-read note comes
// before anything the allocation may bring.
case_read_result expected_read(const qvr_details& details, std::int64_t remaining);

// The conversion works through one bounded buffer per worker, reused chunk
// after chunk, and uses threads only for cases large enough to repay them.
constexpr std::size_t conversion_chunk_bytes = std::size_t{256} << 10;

struct conversion_plan {
  unsigned char* scratch;      // conversion_chunk_bytes for each worker of the runner
  const task_runner* runner;   // null: everything on the caller's thread
  std::int64_t threaded_from;  // a window of this many samples or more uses every worker
};

// Measured (bench/): below one and a half million samples or so one thread
// is faster, starting the others costing more than their share; above it
// every worker pays.
constexpr std::int64_t default_threaded_from = 1'500'000;

constexpr std::size_t scratch_bytes_for(const task_runner* runner) {
  return conversion_chunk_bytes * (runner != nullptr && runner->workers > 1 ? runner->workers : 1);
}

// Which values a conversion gives: the module's (scaled codes scaled into
// their channel's range) or the stored ones (the codes themselves; a bit as
// 0 or 1). Other formats read the same either way.
enum class sample_values { physical, stored };

// One stretch of a case's samples in block order, [first, first + count).
struct sample_run {
  std::int64_t first;
  std::int64_t count;
};

// Converts a case's samples into values of type T (double for the module;
// float, or a stored type for stored values, for other front ends), as one
// sequential read of its block would give them: samples in the block's
// order (sample fastest, then channel, then realisation), read from the
// block that starts at block_offset in source and takes at most `available`
// bytes of it (-1: as many as the source gives), so that a file that grows
// meanwhile gives what expected_read said. Once a read fails, every later
// sample decodes as zero bytes, even where a later read would succeed.
template <typename T>
class case_reader {
 public:
  case_reader(const qvr_details& details, const byte_source& source, std::int64_t block_offset, std::int64_t available,
              const conversion_plan& plan, sample_values values = sample_values::physical);

  // Samples [first, first + count) into out, which holds count values and
  // has every one of them written. Windows come in order, each starting
  // where the last ended; all but the last hold a multiple of 8 samples (a
  // whole byte of BITMAP bits).
  void convert(std::int64_t first, std::int64_t count, T* out);

  // Runs of samples, in any order, into out one after another (it holds
  // their counts' sum): a window of some channels of a case, each channel's
  // part a run. Only the bytes of the runs are read, so the source must
  // read at any offset; with a concurrent one, runs and parts of them go to
  // the plan's workers. Each run lies inside the case.
  void convert_runs(const sample_run* runs, std::size_t run_count, T* out);

  // What the reads came to so far, in stored elements.
  case_read_result result() const;

 private:
  const qvr_details& details_;
  const byte_source& source_;
  std::int64_t block_offset_;
  std::int64_t block_end_;
  conversion_plan plan_;
  sample_values values_;
  std::int64_t first_unread_;  // stored element; elements_wanted while nothing failed
  std::int64_t wanted_;
};

extern template class case_reader<double>;
extern template class case_reader<float>;
extern template class case_reader<std::int8_t>;
extern template class case_reader<std::int16_t>;
extern template class case_reader<std::uint16_t>;
extern template class case_reader<std::uint8_t>;  // a bit's stored value

using qvr_case_reader = case_reader<double>;

// The whole case at once: out holds sample_count(details) doubles.
case_read_result read_qvr_case(const qvr_details& details, const byte_source& source, std::int64_t block_offset,
                               std::int64_t available, double* out, const conversion_plan& plan);
