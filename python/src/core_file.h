// One open QVR file for Python: the core's index of it, and reads of
// windows of it from any thread, over any source of bytes (a path, a file
// object, a buffer, a remote object). Host-free apart from the failures it
// throws; the bindings word them in Python's manner.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "byte_source.h"
#include "case_data.h"
#include "indexed_file.h"
#include "input_source.h"
#include "qvr_details.h"
#include "qvr_release.h"

// What ends a call, and how a Python caller would tell it apart.
enum class failure_kind { io, header, data, unsupported, too_large, changed, closed, argument };

// `message` names the file and the case, then says what is wrong in the
// core's words (input_faults.h) where the core has them; `module_text` is
// the module's own text for the same failure, empty where it has none.
struct qvr_failure {
  failure_kind kind;
  std::string message;
  int error_number;  // errno for io; 0 otherwise
  std::string module_text;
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

// The realisations a read takes: every one of the case, or those listed.
struct realisation_selection {
  bool every;
  const std::int64_t* listed;
  std::size_t count;  // of those listed
};

constexpr realisation_selection every_realisation{true, nullptr, 0};

class core_file {
 public:
  // Opens and indexes the file. With `expected`, a file that is no longer
  // the one it names fails as changed, before a header is read.
  core_file(const std::string& path, qvr_release release, const file_identity_key* expected);
  // The same over a source of another kind, named `name` in messages. Its
  // identity, where it has one, is checked against `expected` alike.
  core_file(const std::string& name, std::unique_ptr<input_source> source, qvr_release release,
            const source_identity* expected);
  ~core_file();
  core_file(const core_file&) = delete;
  core_file& operator=(const core_file&) = delete;

  const std::string& path() const { return path_; }
  qvr_release release() const { return release_; }
  const file_identity_key& identity() const { return identity_; }
  // Whether the source told an identity (a path's or a remote object's).
  bool identified() const { return identified_; }
  const std::vector<case_entry>& cases() const { return index_.entries(); }
  const indexed_file& index() const { return index_; }
  const case_shape& shape(const case_entry& e) const { return index_.shape(e); }
  std::string_view domain_name(const case_entry& e) const { return index_.domain_name(e); }
  std::string_view comment(const case_entry& e) const { return index_.comment(e); }
  // The stored names: all of them up to 64 channels, one beyond.
  std::vector<std::string_view> channel_names(const case_entry& e) const { return index_.channel_names(e); }
  const double* channel_min(const case_entry& e) const { return index_.channel_min(e); }
  const double* channel_max(const case_entry& e) const { return index_.channel_max(e); }
  // The release's text for a case that cannot be read; null otherwise. Only
  // the last case can be one: the index stops at such a case.
  const char* refusal(std::size_t index) const { return index_.not_carried(index); }
  // The record the reader would hold for the case, as far as a read needs it.
  void fill(const case_entry& e, qvr_details& d) const { index_.fill(index_of(e), d); }
  // Why the cases end before the file does: the rejected header's text or a
  // VMS case's refusal ("" at a clean end), and the case number it concerns.
  const std::string& end_text() const { return end_text_; }
  std::uint32_t end_case() const { return index_.end_case(); }

  // The comment list of the module's index, "  1: first|  2: second",
  // written into out, which holds capacity bytes (comment_list_chars() for
  // the whole list); returns what was written.
  std::size_t comment_list_chars() const { return index_.comment_list_chars(); }
  std::size_t write_comment_list(char* out, std::size_t capacity) const {
    return index_.write_comment_list(out, capacity);
  }
  bool comments_ascii() const { return index_.comments_ascii(); }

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
  void open_and_index(const source_identity* expected);
  // `details`: the case's numbers.
  window_result read_remote(std::size_t index, const qvr_details& details, const window_request& request,
                            const conversion_plan& plan) const;
  std::string message(std::uint32_t case_number, const std::string& text) const;
  [[noreturn]] void fail(failure_kind kind, std::uint32_t case_number, const fault_report& fault,
                         const char* module_text);
  std::size_t index_of(const case_entry& e) const { return static_cast<std::size_t>(&e - cases().data()); }

  std::string path_;
  qvr_release release_;
  std::unique_ptr<input_source> input_;
  bool open_ = false;
  bool identified_ = false;
  file_identity_key identity_{};
  indexed_file index_;
  std::string end_text_;
  mutable std::shared_mutex lock_;  // reads share it; closing takes it alone

  // Its place among the open files of the process, for a child forked
  // while a reading thread holds the lock (core_file.cpp). Last of the
  // members, so that it is listed with all of them made, and is gone from
  // the list before any of them goes (a constructor that throws included).
  struct listed {
    explicit listed(core_file* file);
    ~listed();
    listed(const listed&) = delete;
    listed& operator=(const listed&) = delete;
    core_file* file;
    listed* before = nullptr;
    listed* after = nullptr;
  };
  friend struct open_files;
  listed listed_{this};
};
