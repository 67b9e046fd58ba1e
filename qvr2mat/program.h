// One run of qvr2mat, from its arguments to its exit status, with the
// streams and the place for outputs given by the caller (main gives the
// process's own; tests and the fuzz target give theirs).
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "output_store.h"
#include "sample_pipeline.h"

struct program_io {
  std::FILE* out;        // standard output: --list, --help, -o -
  std::FILE* err;        // standard error: messages and progress
  bool out_is_terminal;  // binary data is not written to a terminal
  bool err_is_terminal;  // progress is shown only there
  output_store* store;   // where output files go
  // Samples converted and written at a time: the memory a run takes. The
  // fuzz target makes it small, so that every case of some size crosses
  // windows and no hostile length costs much before the full disk stops it.
  std::int64_t window_samples = default_window_samples;
  std::FILE* in = stdin;  // standard input: the stream "-" reads
};

// The exit statuses.
enum exit_status : int {
  exit_done = 0,    // every wanted case converted (or listed)
  exit_failed = 1,  // some could not be, or the output could not be written (or a folder not read)
  exit_usage = 2,   // the command line is wrong
};

// args: the arguments after the program's name.
int run_qvr2mat(const std::vector<std::string>& args, program_io& io);
