// Converting a file: the index pass, then the index's variables and every
// wanted case into one output (or, with --split, one file per case and one
// for the index), each output complete or absent.
#pragma once

#include "command_line.h"
#include "console.h"
#include "program.h"

int convert_cases(const run_options& options, program_io& io, console& err);
