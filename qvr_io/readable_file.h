// Opening a data file by its name, as every front end opens it: what is not
// a regular file (a folder, a FIFO, a device) is refused at once, before a
// read could wait on it or a folder could read as a file of no cases. The
// module alone reads a pipe (a shell's |, named as /dev/stdin), forward, as
// it always has; a named FIFO is refused by every front end, as a reader
// of one could wait for good for a writer that never comes.
#pragma once

#include <cstdio>

#include "input_faults.h"

struct opened_input {
  int descriptor;     // -1 where the file is refused
  input_fault fault;  // none, cannot_open, folder, not_regular or cannot_read
  int error;          // the system's reason, 0 where it gave none
  // false where the system says 0 bytes but the file holds some (/proc):
  // its size is then not known.
  bool size_known;
};

// What an opening makes of a pipe.
enum class pipe_opening { refuse, read_forward };

opened_input open_input(const char* name, pipe_opening pipes = pipe_opening::refuse);
void close_input(int descriptor);

// Why an opening was refused, as the table of faults words it (none where
// it was not).
inline fault_report fault_of(const opened_input& opened) {
  fault_report fault;
  fault.fault = opened.fault;
  fault.error = opened.error;
  return fault;
}

// The module's opening: as open_input with pipes read forward, as a stdio
// stream read as "rb", unbuffered (the core's scan buffer holds what it
// reads).
struct opened_file {
  std::FILE* stream;  // null where the file is refused
  input_fault fault;
  int error;
  bool size_known;
};

opened_file open_readable(const char* name);
