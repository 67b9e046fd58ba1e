#include "row_passes.h"

#include <atomic>
#include <limits>

#include "case_sizes.h"

namespace {

// Of the values given, this many bytes are taken stream by stream at a
// time, so that what one stream leaves of a cache line is still in the
// cache when the next stream takes its own.
constexpr std::int64_t sub_tile_bytes = std::int64_t{256} << 10;
// A channel's piece of a tile holds at least this many rows where the rows
// given hold them: fewer would cost a write for every few samples.
constexpr std::int64_t least_piece_rows = 1024;

std::int64_t smaller(std::int64_t a, std::int64_t b) { return a < b ? a : b; }
std::int64_t larger(std::int64_t a, std::int64_t b) { return a > b ? a : b; }

// The rows and the streams (channel and realisation, r * nchan + c) of
// each tile: tiles of rows, each of groups of streams.
struct tiling {
  std::int64_t streams;
  std::int64_t rows_per_tile;
  std::int64_t streams_per_group;
  std::int64_t row_tiles;
  std::int64_t groups;

  std::int64_t tiles() const { return row_tiles * groups; }
};

tiling tiles_of(std::int64_t rows, std::int64_t streams, std::int64_t bytes_per_value, std::int64_t tile_bytes) {
  tiling t{};
  t.streams = streams;
  const std::int64_t per_row = streams * bytes_per_value;
  t.rows_per_tile = larger(tile_bytes / per_row, smaller(rows, least_piece_rows));
  t.rows_per_tile = larger(1, smaller(t.rows_per_tile, rows));
  t.streams_per_group = larger(1, smaller(streams, tile_bytes / (t.rows_per_tile * bytes_per_value)));
  t.row_tiles = (rows + t.rows_per_tile - 1) / t.rows_per_tile;
  t.groups = (streams + t.streams_per_group - 1) / t.streams_per_group;
  return t;
}

struct tile_bounds {
  std::int64_t row;  // first row, of the rows given
  std::int64_t rows;
  std::int64_t stream;  // first stream
  std::int64_t streams;
};

tile_bounds bounds_of(const tiling& t, std::int64_t rows, std::size_t index) {
  const auto i = static_cast<std::int64_t>(index);
  tile_bounds b{};
  b.row = (i / t.groups) * t.rows_per_tile;
  b.rows = smaller(t.rows_per_tile, rows - b.row);
  b.stream = (i % t.groups) * t.streams_per_group;
  b.streams = smaller(t.streams_per_group, t.streams - b.stream);
  return b;
}

// The workers a pass of `tasks` tiles uses: the runner's, where there is
// more than one tile for them.
std::size_t workers_for(const rows_work& w, std::int64_t tasks) {
  if (w.runner == nullptr || w.runner->workers <= 1 || tasks < 2) return 1;
  return static_cast<std::size_t>(smaller(static_cast<std::int64_t>(w.runner->workers), tasks));
}

void run_tiles(const rows_work& w, std::size_t workers, std::int64_t tasks, task_function task, void* context) {
  if (workers <= 1) {
    for (std::int64_t i = 0; i < tasks; ++i) task(context, static_cast<std::size_t>(i), 0);
    return;
  }
  w.runner->run(static_cast<std::size_t>(tasks), workers, task, context);
}

// The earliest of two refused samples: by sample, then channel, then realisation.
bool earlier(const write_status& a, const write_status& b) {
  if (b.ok()) return !a.ok();
  if (a.ok()) return false;
  if (a.sample != b.sample) return a.sample < b.sample;
  if (a.channel != b.channel) return a.channel < b.channel;
  return a.realisation < b.realisation;
}

void lower_to(std::atomic<std::int64_t>& bound, std::int64_t v) {
  std::int64_t now = bound.load(std::memory_order_relaxed);
  while (v < now && !bound.compare_exchange_weak(now, v, std::memory_order_relaxed)) {
  }
}

// Each worker's own ranges, one for each stored channel, merged at the end.
struct worker_ranges {
  std::vector<value_range> all;
  std::int64_t slots = 0;

  worker_ranges(std::size_t workers, std::int64_t stored, bool wanted) : slots(wanted ? stored : 0) {
    const value_range none{std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
    all.assign(workers * static_cast<std::size_t>(slots), none);
  }
  value_range* of(std::size_t worker) {
    return slots == 0 ? nullptr : all.data() + worker * static_cast<std::size_t>(slots);
  }
  void merge_into(value_range* ranges) const {
    if (ranges == nullptr) return;
    for (std::size_t k = 0; k < all.size(); ++k) {
      value_range& r = ranges[k % static_cast<std::size_t>(slots)];
      r.low = all[k].low < r.low ? all[k].low : r.low;
      r.high = all[k].high > r.high ? all[k].high : r.high;
    }
  }
};

std::int64_t stored_channels(const rows_case& c) { return c.ensemble ? 1 : c.nchan; }

template <typename T>
struct judge_pass {
  const rows_case& c;
  const sample_rows<T>& rows;
  bool any_value;
  tiling t;
  std::vector<write_status> first;  // each worker's earliest refusal
  worker_ranges ranges;
  std::atomic<std::int64_t> refused_row{std::numeric_limits<std::int64_t>::max()};

  judge_pass(const rows_case& cc, const sample_rows<T>& r, bool any, const tiling& tt, std::size_t workers,
             bool want_ranges)
      : c(cc), rows(r), any_value(any), t(tt), first(workers), ranges(workers, stored_channels(cc), want_ranges) {}

  sample_encoding encoding(std::int64_t channel) const {
    sample_encoding e = c.encodings[c.ensemble ? 0 : channel];
    if (any_value) {
      e.low = -std::numeric_limits<double>::infinity();
      e.high = std::numeric_limits<double>::infinity();
    }
    return e;
  }

  void judge(std::size_t index, std::size_t worker) {
    const tile_bounds b = bounds_of(t, rows.rows, index);
    // Tiles wholly after a refused sample cannot hold an earlier one.
    if (b.row > refused_row.load(std::memory_order_relaxed)) return;
    write_status& best = first[worker];
    std::int64_t scan_end = b.row + b.rows;  // rows still worth judging
    const std::int64_t stored = stored_channels(c);
    value_range* own = ranges.of(worker);
    const std::int64_t sub = larger(1, sub_tile_bytes / (b.streams * static_cast<std::int64_t>(sizeof(T))));
    for (std::int64_t u0 = b.row; u0 < scan_end; u0 += sub) {
      for (std::int64_t j = b.stream; j < b.stream + b.streams; ++j) {
        const std::int64_t n = smaller(sub, scan_end - u0);
        if (n <= 0) break;
        const std::int64_t ch = j % c.nchan;
        const std::int64_t r = j / c.nchan;
        const T* p = rows.data + u0 * rows.sample_stride + ch * rows.channel_stride + r * rows.realisation_stride;
        const sample_encoding e = encoding(ch);
        if (all_held(e, p, rows.sample_stride, n)) {
          if (own != nullptr) widen_range(p, rows.sample_stride, n, own[ch % stored].low, own[ch % stored].high);
          continue;
        }
        write_fault why = write_fault::none;
        const std::int64_t bad = first_refused(e, p, rows.sample_stride, n, why);
        write_status s = write_refusal(why);
        s.sample = c.first_row + u0 + bad;
        s.channel = ch;
        s.realisation = c.nrlzns > 1 ? r : -1;
        s.value = static_cast<double>(p[bad * rows.sample_stride]);
        s.format = c.format;
        s.low = e.low;
        s.high = e.high;
        if (earlier(s, best)) best = s;
        // A later stream's refusal of the same sample may come first (an
        // earlier channel of a later realisation); later samples cannot.
        scan_end = u0 + bad + 1;
        lower_to(refused_row, u0 + bad);
      }
    }
  }

  static void task(void* context, std::size_t index, std::size_t worker) {
    static_cast<judge_pass*>(context)->judge(index, worker);
  }
};

// Values lying densely, judged alike in every channel, are judged in runs
// over their memory first; only when a run holds a refusal are they judged
// again stream by stream, to find the first.
template <typename T>
struct flat_judge_pass {
  sample_encoding encoding;
  const T* values;
  std::int64_t count;
  std::int64_t per_run;
  std::vector<unsigned char> refused;  // each worker's: a run held a refusal

  static void task(void* context, std::size_t index, std::size_t worker) {
    auto* pass = static_cast<flat_judge_pass*>(context);
    const std::int64_t begin = static_cast<std::int64_t>(index) * pass->per_run;
    if (!all_held(pass->encoding, pass->values + begin, 1, smaller(pass->per_run, pass->count - begin)))
      pass->refused[worker] = 1;
  }
};

// Whether the rows fill one run of memory with no gap, their axes in
// either order that front ends give (C order with the realisation fastest,
// or the block's own order). The stride of an axis of one index is never
// taken, and may be anything.
template <typename T>
bool dense(const rows_case& c, const sample_rows<T>& rows) {
  const auto fits = [](std::int64_t extent, std::ptrdiff_t stride, std::int64_t wanted) {
    return extent == 1 || stride == wanted;
  };
  const std::int64_t streams = c.nchan * c.nrlzns;
  const bool c_order = fits(c.nrlzns, rows.realisation_stride, 1) && fits(c.nchan, rows.channel_stride, c.nrlzns) &&
                       fits(rows.rows, rows.sample_stride, streams);
  const bool block_order = fits(rows.rows, rows.sample_stride, 1) && fits(c.nchan, rows.channel_stride, rows.rows) &&
                           fits(c.nrlzns, rows.realisation_stride, rows.rows * c.nchan);
  return c_order || block_order;
}

}  // namespace

template <typename T>
write_status judge_rows(const rows_case& c, const rows_work& w, const sample_rows<T>& rows, bool any_value,
                        value_range* ranges) {
  const std::int64_t streams = c.nchan * c.nrlzns;
  if (rows.rows <= 0 || streams == 0) return {};
  const tiling t = tiles_of(rows.rows, streams, element_size(c.format), w.tile_bytes);
  const bool uniform = c.format != format_scaled_u16 || c.encodings[0].codes;
  if (uniform && !any_value && ranges == nullptr && dense(c, rows)) {
    flat_judge_pass<T> flat{
        c.encodings[0], rows.data, rows.rows * streams, larger(1, w.tile_bytes / element_size(c.format)), {}};
    const std::int64_t runs = (flat.count + flat.per_run - 1) / flat.per_run;
    const std::size_t workers = workers_for(w, runs);
    flat.refused.assign(workers, 0);
    run_tiles(w, workers, runs, &flat_judge_pass<T>::task, &flat);
    bool held = true;
    for (const unsigned char r : flat.refused) held = held && r == 0;
    if (held) return {};
  }
  const std::size_t workers = workers_for(w, t.tiles());
  judge_pass<T> pass(c, rows, any_value, t, workers, ranges != nullptr);
  run_tiles(w, workers, t.tiles(), &judge_pass<T>::task, &pass);
  write_status first;
  for (const write_status& s : pass.first)
    if (earlier(s, first)) first = s;
  if (first.ok()) pass.ranges.merge_into(ranges);
  return first;
}

namespace {

template <typename T>
struct encode_pass {
  const rows_case& c;
  const sample_rows<T>& rows;
  qvr_output& out;
  tiling t;
  std::int64_t size;
  std::int64_t tile_capacity;  // scratch bytes of each worker
  unsigned char* scratch;
  std::vector<write_status> failed;  // each worker's first failure
  worker_ranges ranges;
  std::atomic<bool> stop{false};

  encode_pass(const rows_case& cc, const sample_rows<T>& r, qvr_output& o, const tiling& tt, std::int64_t capacity,
              unsigned char* s, std::size_t workers, bool want_ranges)
      : c(cc),
        rows(r),
        out(o),
        t(tt),
        size(element_size(cc.format)),
        tile_capacity(capacity),
        scratch(s),
        failed(workers),
        ranges(workers, stored_channels(cc), want_ranges) {}

  void encode(std::size_t index, std::size_t worker) {
    if (stop.load(std::memory_order_relaxed)) return;
    const tile_bounds b = bounds_of(t, rows.rows, index);
    unsigned char* tile = scratch + static_cast<std::int64_t>(worker) * tile_capacity;
    const std::int64_t stored = stored_channels(c);
    value_range* own = ranges.of(worker);
    const std::int64_t sub = larger(1, sub_tile_bytes / (b.streams * static_cast<std::int64_t>(sizeof(T))));
    for (std::int64_t u0 = b.row; u0 < b.row + b.rows; u0 += sub) {
      const std::int64_t un = smaller(sub, b.row + b.rows - u0);
      for (std::int64_t j = b.stream; j < b.stream + b.streams; ++j) {
        const std::int64_t ch = j % c.nchan;
        const std::int64_t r = j / c.nchan;
        const T* p = rows.data + u0 * rows.sample_stride + ch * rows.channel_stride + r * rows.realisation_stride;
        unsigned char* region = tile + ((j - b.stream) * b.rows + (u0 - b.row)) * size;
        const sample_encoding& e = c.encodings[c.ensemble ? 0 : ch];
        if (own == nullptr) {
          encode_elements(e, p, rows.sample_stride, un, region);
        } else {
          value_range& range = own[ch % stored];
          encode_and_widen(e, p, rows.sample_stride, un, region, range.low, range.high);
        }
      }
    }
    // Each stream's piece where it goes; pieces that lie one after another
    // in the file too (a whole case in one tile) go in one write.
    std::int64_t pending_offset = -1;
    std::int64_t pending_bytes = 0;
    const unsigned char* pending_from = tile;
    for (std::int64_t j = b.stream; j < b.stream + b.streams; ++j) {
      const std::int64_t offset = c.block_start + (j * c.length + c.first_row + b.row) * size;
      if (pending_offset >= 0 && pending_offset + pending_bytes != offset) {
        if (!put(pending_offset, pending_from, pending_bytes, worker)) return;
        pending_offset = -1;
      }
      if (pending_offset < 0) {
        pending_offset = offset;
        pending_bytes = 0;
        pending_from = tile + (j - b.stream) * b.rows * size;
      }
      pending_bytes += b.rows * size;
    }
    put(pending_offset, pending_from, pending_bytes, worker);
  }

  bool put(std::int64_t offset, const unsigned char* from, std::int64_t bytes, std::size_t worker) {
    if (stop.load(std::memory_order_relaxed)) return false;
    const write_status s = out.write_at(offset, from, bytes);
    if (s.ok()) return true;
    if (failed[worker].ok()) failed[worker] = s;
    stop.store(true, std::memory_order_relaxed);
    return false;
  }

  static void task(void* context, std::size_t index, std::size_t worker) {
    static_cast<encode_pass*>(context)->encode(index, worker);
  }
};

}  // namespace

template <typename T>
write_status encode_rows(const rows_case& c, const rows_work& w, const sample_rows<T>& rows, qvr_output& out,
                         std::vector<unsigned char>& scratch, value_range* ranges) {
  const std::int64_t streams = c.nchan * c.nrlzns;
  if (rows.rows <= 0 || streams == 0) return {};
  const std::int64_t size = element_size(c.format);
  const tiling t = tiles_of(rows.rows, streams, size, w.tile_bytes);
  const std::size_t workers = workers_for(w, t.tiles());
  const std::int64_t capacity = t.rows_per_tile * t.streams_per_group * size;
  const std::size_t wanted = workers * static_cast<std::size_t>(capacity);
  if (scratch.size() < wanted) scratch.resize(wanted);
  encode_pass<T> pass(c, rows, out, t, capacity, scratch.data(), workers, ranges != nullptr);
  run_tiles(w, workers, t.tiles(), &encode_pass<T>::task, &pass);
  for (const write_status& s : pass.failed)
    if (!s.ok()) return s;
  pass.ranges.merge_into(ranges);
  return {};
}

template write_status judge_rows(const rows_case&, const rows_work&, const sample_rows<double>&, bool, value_range*);
template write_status judge_rows(const rows_case&, const rows_work&, const sample_rows<float>&, bool, value_range*);
template write_status judge_rows(const rows_case&, const rows_work&, const sample_rows<std::int8_t>&, bool,
                                 value_range*);
template write_status judge_rows(const rows_case&, const rows_work&, const sample_rows<std::int16_t>&, bool,
                                 value_range*);
template write_status judge_rows(const rows_case&, const rows_work&, const sample_rows<std::uint16_t>&, bool,
                                 value_range*);
template write_status judge_rows(const rows_case&, const rows_work&, const sample_rows<std::uint8_t>&, bool,
                                 value_range*);
template write_status encode_rows(const rows_case&, const rows_work&, const sample_rows<double>&, qvr_output&,
                                  std::vector<unsigned char>&, value_range*);
template write_status encode_rows(const rows_case&, const rows_work&, const sample_rows<float>&, qvr_output&,
                                  std::vector<unsigned char>&, value_range*);
template write_status encode_rows(const rows_case&, const rows_work&, const sample_rows<std::int8_t>&, qvr_output&,
                                  std::vector<unsigned char>&, value_range*);
template write_status encode_rows(const rows_case&, const rows_work&, const sample_rows<std::int16_t>&, qvr_output&,
                                  std::vector<unsigned char>&, value_range*);
template write_status encode_rows(const rows_case&, const rows_work&, const sample_rows<std::uint16_t>&, qvr_output&,
                                  std::vector<unsigned char>&, value_range*);
template write_status encode_rows(const rows_case&, const rows_work&, const sample_rows<std::uint8_t>&, qvr_output&,
                                  std::vector<unsigned char>&, value_range*);
