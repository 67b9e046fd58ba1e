#include "case_data.h"

#include "case_sizes.h"
#include "sample_kernels.h"

case_read_result expected_read(const qvr_details& details, std::int64_t remaining) {
  const std::int64_t wanted = stored_element_count(details);
  if (remaining < 0 || wanted == 0) return {wanted, wanted};
  const std::int64_t size = element_size(details.format);
  if (details.version != 1) return {remaining / size < wanted ? remaining / size : wanted, wanted};

  // A VMS block: channel runs one after another, each read whole or, the
  // first that the file ends inside, as far as it goes.
  const std::int64_t length = details.length;
  const std::int64_t run = vms_run_bytes(details);
  std::int64_t read = 0;
  for (std::int64_t c = 0; c < details.nchan; ++c) {
    const std::int64_t left = remaining - c * run;
    const std::int64_t got = left <= 0 ? 0 : (left / size < length ? left / size : length);
    read += got;
    if (got < length) break;
  }
  return {read, wanted};
}

namespace {

// Where the samples of a case lie and how they decode, for one window of
// samples written to an array that starts at the window's first sample.
struct block_layout {
  const qvr_details* d;
  sample_values values;
  std::int64_t size;       // bytes of one stored element
  std::int64_t length;     // samples per channel
  std::int64_t run_bytes;  // a VMS channel's run, filler included; 0 in a native block
  std::int64_t block_offset;
  std::int64_t block_end;  // no byte at or past it is read
  std::int64_t window_first;

  bool vms() const { return run_bytes > 0; }
  bool bitmap() const { return d->format == format_bitmap; }
  bool scaled() const { return d->format == format_scaled_u16 && values == sample_values::physical; }
  bool per_channel() const { return vms() || scaled(); }

  std::int64_t channel_of(std::int64_t k) const { return (k / length) % d->nchan; }

  // An ensemble stores one range, for channel 0, that serves every channel.
  std::int32_t range_slot(std::int64_t k) const {
    return d->nchan > static_cast<std::int32_t>(max_stored_channels) ? 0 : static_cast<std::int32_t>(channel_of(k));
  }

  std::int64_t offset_of(std::int64_t k) const {
    if (!vms()) return block_offset + k * size;
    const std::int64_t c = k / length;
    return block_offset + c * run_bytes + (k - c * length) * size;
  }

  // The first stored element of sample k (its byte for BITMAP), and back.
  std::int64_t element_of(std::int64_t k) const { return bitmap() ? k / 8 : k; }
  std::int64_t element_end(std::int64_t end) const { return bitmap() ? bitmap_bytes(end) : end; }
  std::int64_t sample_of(std::int64_t element) const { return bitmap() ? element * 8 : element; }
};

block_layout layout_of(const qvr_details& details, sample_values values, std::int64_t block_offset,
                       std::int64_t block_end, std::int64_t window_first) {
  return {&details,
          values,
          element_size(details.format),
          details.length,
          details.version == 1 ? vms_run_bytes(details) : 0,
          block_offset,
          block_end,
          window_first};
}

// Reads bytes at offset, none at or past the block's end.
std::int64_t read_block(const block_layout& layout, const byte_source& source, std::int64_t offset, unsigned char* into,
                        std::int64_t bytes) {
  if (offset >= layout.block_end) return 0;
  if (bytes > layout.block_end - offset) bytes = layout.block_end - offset;
  return read_source(source, offset, into, bytes).bytes;
}

// Samples [from, to) as bytes of zero decode: 0, or the channel's minimum
// for scaled codes.
template <typename T>
void fill_as_zero_bytes(const block_layout& layout, T* out, std::int64_t from, std::int64_t to) {
  if (!layout.scaled()) {
    fill_values(out + (from - layout.window_first), static_cast<std::size_t>(to - from), T{0});
    return;
  }
  while (from < to) {
    const std::int64_t channel_end = (from / layout.length + 1) * layout.length;
    const std::int64_t stop = channel_end < to ? channel_end : to;
    fill_values(out + (from - layout.window_first), static_cast<std::size_t>(stop - from),
                static_cast<T>(layout.d->chan_min[layout.range_slot(from)]));
    from = stop;
  }
}

template <typename T>
void convert_elements(const block_layout& layout, const unsigned char* in, std::int64_t first, std::size_t n, T* out) {
  switch (layout.d->format) {
    case format_i8: s8_to(in, n, out); break;
    case format_i16: les16_to(in, n, out); break;
    case format_f32:
      if (layout.values == sample_values::stored)
        lef32_to(in, n, out);
      else
        lef32_as_double_to(in, n, out);
      break;
    case format_scaled_u16: {
      if (!layout.scaled()) {
        leu16_to(in, n, out);
        break;
      }
      const std::int32_t slot = layout.range_slot(first);
      const double scale = (layout.d->chan_max[slot] - layout.d->chan_min[slot]) / 65535.0;
      leu16_scaled_to(in, n, scale, layout.d->chan_min[slot], out);
      break;
    }
    default: break;
  }
}

// Samples [begin, end) of a block of whole-byte elements; gives the first
// element that could not be read, or end.
template <typename T>
std::int64_t convert_element_range(const block_layout& layout, const byte_source& source, T* out, std::int64_t begin,
                                   std::int64_t end, unsigned char* chunk) {
  const std::int64_t per_chunk = static_cast<std::int64_t>(conversion_chunk_bytes) / layout.size;
  std::int64_t k = begin;
  while (k < end) {
    // A run of one channel at most where channels differ in place or range.
    std::int64_t run_end = end;
    if (layout.per_channel()) {
      const std::int64_t channel_end = (k / layout.length + 1) * layout.length;
      if (channel_end < run_end) run_end = channel_end;
    }
    const std::int64_t n = run_end - k < per_chunk ? run_end - k : per_chunk;
    const std::int64_t got = read_block(layout, source, layout.offset_of(k), chunk, n * layout.size) / layout.size;
    convert_elements(layout, chunk, k, static_cast<std::size_t>(got), out + (k - layout.window_first));
    if (got < n) {
      fill_as_zero_bytes(layout, out, k + got, end);
      return k + got;
    }
    k += n;
  }
  return end;
}

// Samples [begin, end) of a BITMAP block, begin anywhere in its byte; gives
// the first byte that could not be read, or the byte after end's.
template <typename T>
std::int64_t convert_bitmap_range(const block_layout& layout, const byte_source& source, T* out, std::int64_t begin,
                                  std::int64_t end, unsigned char* chunk) {
  const std::int64_t end_byte = bitmap_bytes(end);
  std::int64_t byte = begin / 8;
  std::int64_t k = begin;
  while (byte < end_byte) {
    const std::int64_t want = end_byte - byte;
    const std::int64_t n = want < static_cast<std::int64_t>(conversion_chunk_bytes)
                               ? want
                               : static_cast<std::int64_t>(conversion_chunk_bytes);
    const std::int64_t got = read_block(layout, source, layout.block_offset + byte, chunk, n);
    const std::int64_t covered = (byte + got) * 8 < end ? (byte + got) * 8 : end;
    if (covered > k) {
      bits_to(chunk, static_cast<std::size_t>(k - byte * 8), static_cast<std::size_t>(covered - k),
              out + (k - layout.window_first));
      k = covered;
    }
    if (got < n) {
      fill_values(out + (k - layout.window_first), static_cast<std::size_t>(end - k), T{0});
      return byte + got;
    }
    byte += n;
  }
  return end_byte;
}

template <typename T>
std::int64_t convert_range(const block_layout& layout, const byte_source& source, T* out, std::int64_t begin,
                           std::int64_t end, unsigned char* chunk) {
  return layout.bitmap() ? convert_bitmap_range(layout, source, out, begin, end, chunk)
                         : convert_element_range(layout, source, out, begin, end, chunk);
}

constexpr std::size_t most_ranges = 32;
constexpr std::size_t ranges_per_worker = 4;  // smaller pieces even out threads that start late
constexpr std::int64_t read_whole = INT64_MAX;

// One window split into ranges, each converted by whichever worker takes it.
template <typename T>
struct range_work {
  const block_layout* layout;
  const byte_source* source;
  T* out;
  unsigned char* scratch;
  std::int64_t first;
  std::int64_t end;
  std::int64_t step;                       // samples per range, a whole number of bytes of bits
  std::int64_t first_unread[most_ranges];  // a stored element, or read_whole

  std::int64_t begin(std::size_t r) const {
    const std::int64_t b = first + static_cast<std::int64_t>(r) * step;
    return b < end ? b : end;
  }
};

template <typename T>
void convert_one_range(void* context, std::size_t r, std::size_t worker) {
  auto& w = *static_cast<range_work<T>*>(context);
  const std::int64_t begin = w.begin(r);
  const std::int64_t end = w.begin(r + 1);
  if (begin >= end) {  // past the window's end: the last window need not fill every range
    w.first_unread[r] = read_whole;
    return;
  }
  const std::int64_t stopped =
      convert_range(*w.layout, *w.source, w.out, begin, end, w.scratch + worker * conversion_chunk_bytes);
  w.first_unread[r] = stopped < w.layout->element_end(end) ? stopped : read_whole;
}

// Pieces of runs, each converted by whichever worker takes it; its own
// window, written at its own place of the output.
struct run_piece {
  std::int64_t first;
  std::int64_t end;
  std::int64_t out_index;
};

template <typename T>
struct piece_work {
  block_layout layout;  // window_first set per piece
  const byte_source* source;
  T* out;
  unsigned char* scratch;
  std::size_t pieces;
  run_piece piece[most_ranges];
  std::int64_t first_unread[most_ranges];
};

template <typename T>
void convert_one_piece(void* context, std::size_t p, std::size_t worker) {
  auto& w = *static_cast<piece_work<T>*>(context);
  const run_piece& piece = w.piece[p];
  block_layout layout = w.layout;
  layout.window_first = piece.first;
  const std::int64_t stopped = convert_range(layout, *w.source, w.out + piece.out_index, piece.first, piece.end,
                                             w.scratch + worker * conversion_chunk_bytes);
  w.first_unread[p] = stopped < layout.element_end(piece.end) ? stopped : read_whole;
}

std::size_t workers_for(const conversion_plan& plan, const byte_source& source, std::int64_t samples) {
  if (plan.runner == nullptr || !source.concurrent || samples < plan.threaded_from) return 1;
  const std::size_t workers = plan.runner->workers;
  return workers < most_ranges / ranges_per_worker ? workers : most_ranges / ranges_per_worker;
}

}  // namespace

template <typename T>
case_reader<T>::case_reader(const qvr_details& details, const byte_source& source, std::int64_t block_offset,
                            std::int64_t available, const conversion_plan& plan, sample_values values)
    : details_(details),
      source_(source),
      block_offset_(block_offset),
      block_end_(available<0 || available> saturated_size - block_offset ? saturated_size : block_offset + available),
      plan_(plan),
      values_(values),
      first_unread_(stored_element_count(details)),
      wanted_(stored_element_count(details)) {}

template <typename T>
case_read_result case_reader<T>::result() const {
  return {first_unread_, wanted_};
}

template <typename T>
void case_reader<T>::convert(std::int64_t first, std::int64_t count, T* out) {
  const block_layout layout = layout_of(details_, values_, block_offset_, block_end_, first);
  const std::int64_t end = first + count;
  // Nothing to read, or the reads have failed before this window.
  if (wanted_ == 0 || (first_unread_ < wanted_ && layout.sample_of(first_unread_) <= first)) {
    if (wanted_ == 0) {
      fill_values(out, static_cast<std::size_t>(count), T{0});
    } else {
      fill_as_zero_bytes(layout, out, first, end);
    }
    return;
  }

  const std::size_t workers = workers_for(plan_, source_, count);
  const std::size_t ranges = workers > 1 ? workers * ranges_per_worker : 1;
  range_work<T> work{&layout, &source_, out, plan_.scratch, first, end, 0, {}};
  const std::int64_t per_range = count / static_cast<std::int64_t>(ranges) + 1;
  work.step = (per_range + 7) / 8 * 8;
  if (ranges == 1) {
    convert_one_range<T>(&work, 0, 0);
  } else {
    plan_.runner->run(ranges, workers, &convert_one_range<T>, &work);
  }

  // A read that failed ends what was read, as one sequential read would
  // have ended there: later ranges that did read their bytes become zeros
  // all the same (their own unread part is zeros already).
  std::int64_t stopped = read_whole;
  for (std::size_t r = 0; r < ranges; ++r)
    if (work.first_unread[r] < stopped) stopped = work.first_unread[r];
  if (stopped == read_whole) return;
  first_unread_ = stopped;
  for (std::size_t r = 0; r < ranges; ++r) {
    const std::int64_t begin = work.begin(r);
    const std::int64_t begin_element = layout.element_of(begin);
    if (begin_element <= stopped || work.first_unread[r] == begin_element) continue;
    const std::int64_t range_end = work.begin(r + 1);
    const std::int64_t read_to =
        work.first_unread[r] == read_whole ? range_end : layout.sample_of(work.first_unread[r]);
    fill_as_zero_bytes(layout, out, begin, read_to < range_end ? read_to : range_end);
  }
}

template <typename T>
void case_reader<T>::convert_runs(const sample_run* runs, std::size_t run_count, T* out) {
  std::int64_t total = 0;
  for (std::size_t r = 0; r < run_count; ++r) total += runs[r].count;
  const std::size_t workers = workers_for(plan_, source_, total);
  // Pieces small enough that every worker has several, whole bytes of bits
  // so that no two pieces write from one byte's read.
  std::int64_t most_per_piece = read_whole;
  if (workers > 1) {
    const std::int64_t share = total / static_cast<std::int64_t>(workers * ranges_per_worker) + 1;
    most_per_piece = (share + 7) / 8 * 8;
  }

  piece_work<T> work{
      layout_of(details_, values_, block_offset_, block_end_, 0), &source_, out, plan_.scratch, 0, {}, {}};
  std::int64_t stopped = read_whole;
  const auto run_batch = [&] {
    if (work.pieces == 0) return;
    if (workers > 1 && work.pieces > 1) {
      plan_.runner->run(work.pieces, workers, &convert_one_piece<T>, &work);
    } else {
      for (std::size_t p = 0; p < work.pieces; ++p) convert_one_piece<T>(&work, p, 0);
    }
    for (std::size_t p = 0; p < work.pieces; ++p)
      if (work.first_unread[p] < stopped) stopped = work.first_unread[p];
    work.pieces = 0;
  };

  std::int64_t out_index = 0;
  if (wanted_ > 0) {
    for (std::size_t r = 0; r < run_count; ++r) {
      const std::int64_t run_end = runs[r].first + runs[r].count;
      for (std::int64_t k = runs[r].first; k < run_end;) {
        const std::int64_t end = run_end - k > most_per_piece ? k + most_per_piece : run_end;
        work.piece[work.pieces++] = {k, end, out_index};
        out_index += end - k;
        k = end;
        if (work.pieces == most_ranges) run_batch();
      }
    }
    run_batch();
  }
  if (stopped < first_unread_) first_unread_ = stopped;

  // Every sample at or past the first that could not be read is as zero
  // bytes give it, whichever piece read it and in what order.
  if (wanted_ > 0 && first_unread_ == wanted_) return;
  block_layout layout = work.layout;
  const std::int64_t zeros_from = wanted_ == 0 ? 0 : layout.sample_of(first_unread_);
  out_index = 0;
  for (std::size_t r = 0; r < run_count; ++r) {
    const std::int64_t run_end = runs[r].first + runs[r].count;
    const std::int64_t from = zeros_from > runs[r].first ? zeros_from : runs[r].first;
    if (from < run_end) {
      layout.window_first = runs[r].first;
      if (wanted_ == 0) {
        fill_values(out + out_index, static_cast<std::size_t>(runs[r].count), T{0});
      } else {
        fill_as_zero_bytes(layout, out + out_index, from, run_end);
      }
    }
    out_index += runs[r].count;
  }
}

template class case_reader<double>;
template class case_reader<float>;
template class case_reader<std::int8_t>;
template class case_reader<std::int16_t>;
template class case_reader<std::uint16_t>;
template class case_reader<std::uint8_t>;

case_read_result read_qvr_case(const qvr_details& details, const byte_source& source, std::int64_t block_offset,
                               std::int64_t available, double* out, const conversion_plan& plan) {
  qvr_case_reader reader(details, source, block_offset, available, plan);
  reader.convert(0, sample_count(details), out);
  return reader.result();
}
