// --list: the index of the file exactly as the module shows it on the
// console for quivload(file) and quivload(file, 'v'); for several files
// each index is headed by its file's name, as head(1) heads them.
#pragma once

#include "command_line.h"
#include "console.h"
#include "program.h"

struct listing_heading {
  bool shown;                // several files are listed
  bool any_printed = false;  // a heading is out already: the next comes after an empty line
};

int list_cases(const run_options& options, program_io& io, console& err, listing_heading& heading);
