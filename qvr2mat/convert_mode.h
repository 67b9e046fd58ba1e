// Converting a file: the index pass, then the index's variables and every
// wanted case that can be converted into one output (or, with --split, one
// file per case and one for the index), each output complete or absent.
#pragma once

#include "command_line.h"
#include "console.h"
#include "program.h"

enum class input_outcome {
  whole,          // every wanted case converted whole
  with_losses,    // written, without some wanted cases or with some of the module's zeros
  not_converted,  // nothing written
  kept,           // -n: the outputs were there already, and nothing else was due
};

struct conversion_result {
  int status;  // exit_status
  input_outcome outcome;
};

conversion_result convert_cases(const run_options& options, program_io& io, console& err);
