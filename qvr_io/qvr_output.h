// A QVR file being written, so that nothing is lost: a new file is written
// where no one sees it and appears, complete, only when committed (an
// existing file of its name is replaced then, and not before); an append
// goes after the last complete case of an existing file, and anything short
// of a commit cuts the file back to the length it had.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>

// Every byte goes to the file by an explicit write at an offset, none
// through a buffer: what a failure or an abandoned write leaves is known to
// the byte.

#include "write_status.h"

enum class output_mode { create, append };

class qvr_output {
 public:
  qvr_output() = default;
  ~qvr_output() { abandon(); }
  qvr_output(const qvr_output&) = delete;
  qvr_output& operator=(const qvr_output&) = delete;

  // Create: a file to take the name's place at commit. Append: the named
  // file, judged first (it must be empty or a sequence of complete cases,
  // which its size ends); a file that does not exist is created instead.
  write_status open(const char* path, output_mode mode);

  bool is_open() const { return fd_ >= 0; }
  // Where the next case goes: the end of what was written so far.
  std::int64_t end() const { return end_.load(std::memory_order_relaxed); }
  // Bytes at an offset of the file; the end moves past them. Several
  // threads may write at once, each its own bytes.
  write_status write_at(std::int64_t offset, const void* bytes, std::int64_t n);
  // The file cut or grown (with zeros, a hole where the file system allows)
  // to `size` bytes; the end becomes size.
  write_status resize(std::int64_t size);

  // Puts the file in place (create) or keeps what was appended, and closes it.
  write_status commit();
  // Leaves no trace: nothing appears (create), or the file is cut back to
  // its length before the open (append). Closes the file.
  void abandon();

 private:
  void close_handles();

  int fd_ = -1;
  std::string path_;
  std::string temp_path_;  // the temporary name, where the file has one
  bool unnamed_ = false;   // a file with no name yet (O_TMPFILE)
  bool appending_ = false;
  std::int64_t kept_size_ = 0;  // the length an append cuts back to
  std::atomic<std::int64_t> end_{0};
};

// Whether a file's bytes are a sequence of complete cases, as an append
// needs: the status (append_not_qvr, append_damaged or none) and the
// number of cases.
write_status judge_for_append(std::FILE* file, std::int64_t file_size, std::int64_t& cases);
