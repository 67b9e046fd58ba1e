// A QVR file read as an index and windows: every case's header kept
// compactly after one walk, then any window of samples, of any channels and
// realisations, read into a caller's array of any of the output types, from
// any thread. Over any source of bytes that reads at an offset; the front
// end owns the source and words the faults this reports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "byte_source.h"
#include "case_data.h"
#include "input_faults.h"
#include "qvr_details.h"
#include "qvr_release.h"
#include "recall_judgement.h"
#include "text_arena.h"

// The numbers and ranges of a case's header. Cases of an archive mostly
// repeat those of the case before them, so each distinct run of them is kept
// once.
struct case_shape {
  std::int32_t version;
  std::int32_t ndim;
  std::int32_t nrlzns;
  std::int32_t nchan;
  std::int32_t length;
  std::int32_t format;
  float incr;
  float start;
  // Where its minima, then its maxima, start in the file's range arena.
  std::uint64_t ranges;

  // Bit for bit, so that a NaN increment or -0 start is a shape of its own.
  bool same_as(const case_shape& o) const { return std::memcmp(this, &o, sizeof o) == 0; }
};

// A case's header, kept compactly: an index of many cases holds a few dozen
// bytes for each, not the reader's whole record, and no allocation of its
// own. Its numbers, texts and ranges are in its file's arenas.
struct case_entry {
  std::int64_t block_offset;
  // Where its texts start in the file's text arena: the domain name, the
  // comment, then each stored channel name, each terminated.
  std::size_t texts;
  std::uint32_t shape;
  std::uint16_t domain_chars;
  std::uint16_t comment_chars;
};

// The kinds of values a read gives: the module's doubles, those rounded
// once to single precision, or the stored values at their own size.
enum class value_kind { float64, float32, stored };

// Bytes of one value of a read of a case of `format`.
std::size_t value_bytes(std::int32_t format, value_kind kind);

// One read: samples [start, stop) of the channels given, of every
// realisation or of those given, in Fortran order of (samples, channels,
// realisations), into `out`, which holds that many values of the kind's size.
// Each index must lie inside the case (the front end has checked).
struct window_request {
  std::int64_t start;
  std::int64_t stop;
  const std::int64_t* channels;
  std::size_t channel_count;
  bool every_realisation;  // true: all of them, in order, and the two below unused
  const std::int64_t* realisations;
  std::size_t realisation_count;
  value_kind kind;
  void* out;
};

// What a read came to. A refused read wrote nothing; any other wrote every
// value, those past the first byte the file could not give as zero bytes
// decode.
struct window_result {
  recall_refusal refusal;    // none, or reading_data
  bool not_carried;          // a VMS case of a format VMS files do not carry
  case_read_result read;     // the case's stored elements read against wanted
  std::int64_t zero_values;  // values of the selection that are zeros because the block ended
  std::int64_t values;       // values of the selection
};

class indexed_file {
 public:
  indexed_file() = default;
  indexed_file(const indexed_file&) = delete;
  indexed_file& operator=(const indexed_file&) = delete;

  // Walks `source` from its first byte and keeps every case. A fault ends
  // the opening: the source cannot be read at an offset, a read failed, or
  // it holds no case (empty, too short, its first header refused). Headers
  // that end in damage after a case are no fault: end() says how.
  fault_report open(const byte_source& source, qvr_release release);

  qvr_release release() const { return release_; }
  std::size_t size() const { return cases_.size(); }
  const std::vector<case_entry>& entries() const { return cases_; }
  const case_entry& entry(std::size_t index) const { return cases_[index]; }
  const case_shape& shape(std::size_t index) const { return shape(cases_[index]); }
  const case_shape& shape(const case_entry& e) const { return shapes_[e.shape]; }
  std::string_view domain_name(std::size_t index) const { return domain_name(cases_[index]); }
  std::string_view domain_name(const case_entry& e) const { return {texts_.data() + e.texts, e.domain_chars}; }
  std::string_view comment(std::size_t index) const { return comment(cases_[index]); }
  std::string_view comment(const case_entry& e) const {
    return {texts_.data() + e.texts + e.domain_chars + 1, e.comment_chars};
  }
  // The stored names: all of them up to 64 channels, one beyond.
  std::vector<std::string_view> channel_names(std::size_t index) const { return channel_names(cases_[index]); }
  std::vector<std::string_view> channel_names(const case_entry& e) const;
  // The stored names as the index holds them, each followed by a
  // terminator: two cases with the same bytes here have the same names.
  std::string_view channel_name_bytes(std::size_t index) const;
  const double* channel_min(std::size_t index) const { return channel_min(cases_[index]); }
  const double* channel_min(const case_entry& e) const { return ranges_.data() + shape(e).ranges; }
  const double* channel_max(std::size_t index) const { return channel_max(cases_[index]); }
  const double* channel_max(const case_entry& e) const {
    return ranges_.data() + shape(e).ranges + stored_channel_count(shape(e).nchan);
  }
  // The record the header reader held for the case, as far as a read needs
  // it and a listing shows it: its numbers, its texts, and the names and
  // ranges of its stored channels; the record's other channel slots, and
  // its texts past their terminators, are left as they were.
  void fill(std::size_t index, qvr_details& d) const;
  // Only the numbers of the record (version, ndim, nrlzns, nchan, length,
  // format, incr, start): what sizes and judgements of a case need, without
  // the cost of its texts.
  void fill_numbers(std::size_t index, qvr_details& d) const;

  // The size of the source when it was indexed (-1: it could not tell).
  std::int64_t indexed_size() const { return size_; }
  // Where the walk stood when it ended: what the index relies on.
  std::int64_t indexed_extent() const { return extent_; }
  // How the headers ended after the last case: none at the file's clean
  // end, headers_end where a header was refused (end_case() its number).
  const fault_report& end() const { return end_; }
  std::uint32_t end_case() const { return end_case_; }
  // The release's refusal of a VMS case of a format VMS files do not carry;
  // only the last case can be one, the walk ending there. Null otherwise.
  const char* not_carried(std::size_t index) const { return index + 1 == cases_.size() ? last_refusal_ : nullptr; }

  // Values of the case that lie past the end of the source as it was when
  // it was indexed: the zeros a whole read of it gives.
  std::int64_t missing_values(std::size_t index) const;
  // Stored elements of the case's block the source held when indexed, and
  // all the block holds.
  case_read_result held_elements(std::size_t index) const;

  // The module's comment list, "  1: first|  2: second", written into out,
  // which holds capacity bytes (comment_list_chars() for the whole list);
  // returns what was written.
  std::size_t comment_list_chars() const;
  std::size_t write_comment_list(char* out, std::size_t capacity) const;
  bool comments_ascii() const { return comments_ascii_; }

  // Reads a window from `source` (the one indexed, or the same bytes opened
  // again), judged against its size now. Thread-safe where the source is
  // concurrent; the plan's scratch belongs to the calling thread.
  window_result read(const byte_source& source, std::size_t index, const window_request& request,
                     const conversion_plan& plan) const;

 private:
  static constexpr std::size_t cases_sampled = 32;
  void keep(const qvr_details& d, std::int64_t block_offset);
  void reserve_like_first_cases(const qvr_details& last);
  void release_unused_arenas();
  std::uint64_t keep_ranges(const qvr_details& d, std::int32_t stored);

  qvr_release release_ = qvr_release::v05_05;
  std::int64_t size_ = -1;
  std::int64_t extent_ = 0;
  std::vector<case_entry> cases_;
  std::vector<case_shape> shapes_;
  text_arena texts_;
  std::vector<double> ranges_;
  std::size_t comment_chars_ = 0;
  bool comments_ascii_ = true;
  const char* last_refusal_ = nullptr;
  fault_report end_;
  std::uint32_t end_case_ = 0;
};
