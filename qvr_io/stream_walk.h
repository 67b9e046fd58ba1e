// A walk over a stdio stream's cases through a scan buffer of its own, for
// front ends whose memory is the process's (the module's comes from its
// host and is set up in its own file).
#pragma once

#include <cstdio>

#include "byte_source.h"
#include "case_cursor.h"
#include "scan_reader.h"

class stream_walk {
 public:
  // From where the stream stands. The stream is held by reference: the
  // front end may close it and open the same file again at the same place
  // between calls.
  stream_walk(std::FILE* const& stream, qvr_release release);
  stream_walk(const stream_walk&) = delete;
  stream_walk& operator=(const stream_walk&) = delete;

  qvr_case_cursor& cursor() { return cursor_; }

 private:
  stream_source_state state_;
  byte_source source_;
  byte_source blocks_;
  owned_scan_buffer buffer_;
  scan_reader in_;
  qvr_case_cursor cursor_;
};
