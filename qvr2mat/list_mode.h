// --list: the index of the file exactly as the module shows it on the
// console for quivload(file) and quivload(file, 'v').
#pragma once

#include "command_line.h"
#include "console.h"
#include "program.h"

int list_cases(const run_options& options, program_io& io, console& err);
