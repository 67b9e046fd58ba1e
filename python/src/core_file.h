// One open QVR file for Python: its cases as the index found them, and
// reads of windows of them at any offset, from any thread. Host-free apart
// from the failures it throws; the bindings word them in Python's manner.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "case_data.h"
#include "qvr_details.h"
#include "qvr_release.h"
#include "text_arena.h"

// What ends a call, and how a Python caller would tell it apart.
enum class failure_kind { io, header, data, unsupported, too_large, changed, closed, argument };

struct qvr_failure {
  failure_kind kind;
  std::string message;
  int error_number;  // errno for io; 0 otherwise
};

// Device, inode, size and modification time: whether a file reopened by
// name is still the one that was opened.
struct file_identity_key {
  std::uint64_t device;
  std::uint64_t inode;
  std::int64_t size;
  std::int64_t mtime_ns;

  bool operator==(const file_identity_key& o) const {
    return device == o.device && inode == o.inode && size == o.size && mtime_ns == o.mtime_ns;
  }
};

// The numbers and ranges of a case's header. Cases of an archive mostly
// repeat those of the case before them, so each distinct run of them is kept
// once (core_file::shape()).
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

// A case's header, kept compactly: an index of many cases holds a few
// dozen bytes for each, not the reader's whole record, and no allocation of
// its own. Its numbers, texts and ranges are in its file's arenas
// (core_file's shape(), domain_name(), comment(), channel_names(),
// channel_min/max()).
struct case_entry {
  std::int64_t block_offset;  // -1: the block cannot be passed or read
  // Where its texts start in the file's text arena: the domain name, the
  // comment, then each stored channel name, each terminated.
  std::size_t texts;
  std::uint32_t shape;
  std::uint16_t domain_chars;
  std::uint16_t comment_chars;
};

// The kinds of values a read gives.
enum class value_kind { float64, float32, stored };

// The realisations a read takes: every one of the case, or those listed.
struct realisation_selection {
  bool every;
  const std::int64_t* listed;
  std::size_t count;  // of those listed
};

constexpr realisation_selection every_realisation{true, nullptr, 0};

// A read's outcome: the elements read against those wanted (the case's),
// and how many values of the selection are zeros because the block ended.
struct window_result {
  case_read_result read;
  std::int64_t zero_values;
  std::int64_t values;
};

class core_file {
 public:
  // Opens and indexes the file. With `expected`, a file that is no longer
  // the one it names fails as changed, before a header is read.
  core_file(const std::string& path, qvr_release release, const file_identity_key* expected);
  ~core_file();
  core_file(const core_file&) = delete;
  core_file& operator=(const core_file&) = delete;

  const std::string& path() const { return path_; }
  qvr_release release() const { return release_; }
  const file_identity_key& identity() const { return identity_; }
  const std::vector<case_entry>& cases() const { return cases_; }
  const case_shape& shape(const case_entry& e) const { return shapes_[e.shape]; }
  std::string_view domain_name(const case_entry& e) const { return {texts_.data() + e.texts, e.domain_chars}; }
  std::string_view comment(const case_entry& e) const {
    return {texts_.data() + e.texts + e.domain_chars + 1, e.comment_chars};
  }
  // The stored names: all of them up to 64 channels, one beyond.
  std::vector<std::string_view> channel_names(const case_entry& e) const;
  const double* channel_min(const case_entry& e) const { return ranges_.data() + shape(e).ranges; }
  const double* channel_max(const case_entry& e) const {
    return ranges_.data() + shape(e).ranges + stored_channel_count(shape(e).nchan);
  }
  // The release's text for a case that cannot be read; null otherwise. Only
  // the last case can be one: the index stops at such a case.
  const char* refusal(std::size_t index) const { return index + 1 == cases_.size() ? last_refusal_ : nullptr; }
  // The record the reader would hold for the case, as far as a read needs it.
  void fill(const case_entry& e, qvr_details& d) const;
  // Why the cases end before the file does: the rejected header's text or a
  // VMS case's refusal ("" at a clean end), and the case number it concerns.
  const std::string& end_text() const { return end_text_; }
  std::uint32_t end_case() const { return end_case_; }

  // The comment list of the module's index, "  1: first|  2: second",
  // written into out, which holds capacity bytes (comment_list_chars() for
  // the whole list); returns what was written.
  std::size_t comment_list_chars() const;
  std::size_t write_comment_list(char* out, std::size_t capacity) const;
  bool comments_ascii() const { return comments_ascii_; }

  // Samples [start, stop) of the channels and realisations given (each in
  // range, already checked) into out, which holds the selection in Fortran
  // order of (samples, channels, realisations) in elements of
  // value_bytes(format, kind). A read costs what it returns, whatever the
  // header claims. Thread-safe; no Python object touched.
  window_result read(std::size_t index, std::int64_t start, std::int64_t stop, const std::int64_t* channels,
                     std::size_t channel_count, const realisation_selection& realisations, value_kind kind,
                     void* out) const;

  void close();
  bool closed() const;

 private:
  std::string message(std::uint32_t case_number, const char* text) const;
  static constexpr std::size_t cases_sampled = 32;
  void reserve_like_first_cases(const qvr_details& last);
  void release_unused_arenas();
  std::uint64_t keep_ranges(const qvr_details& d, std::int32_t stored);

  std::string path_;
  qvr_release release_;
  std::FILE* stream_ = nullptr;
  std::unique_ptr<char[]> scan_buffer_;
  file_identity_key identity_{};
  std::vector<case_entry> cases_;
  std::vector<case_shape> shapes_;
  text_arena texts_;
  std::vector<double> ranges_;
  std::size_t comment_chars_ = 0;
  bool comments_ascii_ = true;
  const char* last_refusal_ = nullptr;
  std::string end_text_;
  std::uint32_t end_case_ = 0;
  mutable std::shared_mutex lock_;  // reads share it; closing takes it alone
};

// What the selection of a read must hold: elements of this size.
std::size_t value_bytes(std::int32_t format, value_kind kind);
