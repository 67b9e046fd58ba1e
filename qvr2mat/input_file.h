// The QVR file a conversion reads: opened by its name as every front end
// opens it (a folder, a FIFO or a device refused at once, before a read
// could wait on it), or the copy of standard input; its bytes read at any
// offset, from any thread.
#pragma once

#include <cstdint>
#include <string>

#include "byte_source.h"
#include "input_faults.h"

class input_file {
 public:
  input_file() = default;
  ~input_file();
  input_file(const input_file&) = delete;
  input_file& operator=(const input_file&) = delete;

  // Opens the file: no fault, or the one that refused it.
  fault_report open(const std::string& name);
  // A descriptor of a regular file opened elsewhere (the copy of standard
  // input), closed at the end.
  void adopt(int descriptor);

  const byte_source& source() const { return source_; }

  // The same bytes, but no more of them than `size` (-1: whatever the file
  // gives): a case is read as it was judged when the file was indexed, so
  // that a file grown since converts as its messages said, while one cut
  // since reads short where the cut came.
  const byte_source& as_indexed(std::int64_t size);

  // Whether it is still the file that was opened, holding the `relied_on`
  // bytes the index was read from (the core's rule, file_identity.h).
  bool unchanged(std::int64_t relied_on) const;

 private:
  void take(int descriptor, bool size_known);

  int descriptor_ = -1;
  descriptor_source_state state_{-1, true, 0};
  byte_source source_{};
  source_identity opened_{};
  std::int64_t indexed_size_ = -1;
  byte_source as_indexed_{};
};
