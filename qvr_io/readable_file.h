// Opening a data file by its name, as every front end opens it: a folder
// opens on some systems and only refuses its first read, so a byte is read
// ahead (and put back) to refuse it at once.
#pragma once

#include <cstddef>
#include <cstdio>

struct opened_file {
  std::FILE* stream;  // null when the file cannot be opened or read
  int error;          // the system's errno for that, 0 when it gave none
};

// buffer (buffer_bytes long), when given, becomes the stream's buffer and
// the stream is prepared for many small reads by one thread (file_io.h).
opened_file open_readable(const char* name, char* buffer, std::size_t buffer_bytes);
