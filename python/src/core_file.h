// One open QVR file for Python: its cases as the index found them, and
// reads of windows of them at any offset, from any thread. Host-free apart
// from the failures it throws; the bindings word them in Python's manner.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <shared_mutex>
#include <string>
#include <vector>

#include "case_data.h"
#include "qvr_details.h"
#include "qvr_release.h"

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

// A case's header, kept compactly: an index of many cases holds a few
// dozen bytes for each, not the reader's whole record.
struct case_entry {
  std::int32_t version;
  std::int32_t ndim;
  std::int32_t nrlzns;
  std::int32_t nchan;
  std::int32_t length;
  std::int32_t format;
  float incr;
  float start;
  std::int64_t block_offset;  // -1: the block cannot be passed or read
  std::string domain_name;
  std::string comment;
  std::vector<std::string> names;  // the stored ones
  std::vector<double> mins;
  std::vector<double> maxs;
  const char* refusal;  // the release's text for a case that cannot be read; null otherwise

  void fill(qvr_details& d) const;
};

// The kinds of values a read gives.
enum class value_kind { float64, float32, stored };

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
  // Why the cases end before the file does: the rejected header's text or a
  // VMS case's refusal ("" at a clean end), and the case number it concerns.
  const std::string& end_text() const { return end_text_; }
  std::uint32_t end_case() const { return end_case_; }

  // The comment list of the module's index: "  1: first|  2: second".
  std::string comment_list() const;

  // Samples [start, stop) of the channels given (each in range, already
  // checked) into out, which holds the selection in Fortran order of
  // (samples, channels, realisations); `stored_type_bytes` says out's
  // element size for stored values. Thread-safe; no Python object touched.
  window_result read(std::size_t index, std::int64_t start, std::int64_t stop, const std::int64_t* channels,
                     std::size_t channel_count, value_kind kind, void* out) const;

  void close();
  bool closed() const;

 private:
  std::string message(std::uint32_t case_number, const char* text) const;

  std::string path_;
  qvr_release release_;
  std::FILE* stream_ = nullptr;
  std::unique_ptr<char[]> scan_buffer_;
  file_identity_key identity_{};
  std::vector<case_entry> cases_;
  std::string end_text_;
  std::uint32_t end_case_ = 0;
  mutable std::shared_mutex lock_;  // reads share it; closing takes it alone
};

// What the selection of a read must hold: elements of this size.
std::size_t value_bytes(std::int32_t format, value_kind kind);
