// The inputs of a run: its operands, and with -r the QVR files found in the
// folders among them and in every folder below; and the folders the outputs
// go into.
#pragma once

#include <string>
#include <vector>

#include "command_line.h"
#include "console.h"

struct found_inputs {
  std::vector<input_entry> entries;  // in the operands' order, each folder's files by name
  bool complete = true;              // false: a folder could not be read or held none (and was reported)
};

// Files of a folder count when their names end in .qvr, in any case; the
// symbolic links met inside a folder are not followed (an operand is).
found_inputs find_inputs(const run_options& options, console& err);

// Why the folder given with -d cannot take outputs; empty when it can.
std::string output_folder_fault(const std::string& folder);

// Makes the folders of `below` under `folder` that are not there yet. False
// with the folder and the reason in `error_folder` and `error`.
bool make_folders_below(const std::string& folder, const std::string& below, std::string& error_folder,
                        std::string& error);
