// What the command line asks for.
#pragma once

#include <string>
#include <vector>

#include "case_selection.h"
#include "qvr_release.h"

enum class run_action { convert, list, help, version };

struct run_options {
  run_action action = run_action::convert;
  std::vector<std::string> inputs;  // every input file, in the order given
  std::string input;                // the one being converted or listed: the first of `inputs`
  std::string output;               // empty: beside the input (or in output_dir); "-": standard output
  std::string output_dir;           // -d: every output goes into this folder
  bool verbose = false;             // --list -v
  bool split = false;
  bool force = false;
  bool no_clobber = false;  // -n: an output that exists is kept and not written
  bool strict = false;      // no output at all when a wanted case cannot be converted
  bool quiet = false;
  case_selection cases;
  qvr_release release = qvr_release::v05_05;
};

struct parsed_command_line {
  run_options options;
  std::string error;  // not empty: the command line is wrong, and why

  bool ok() const { return error.empty(); }
};

// args are the arguments after the program's name. Re-entrant, though it is
// built on getopt_long's global state: each call starts getopt afresh.
parsed_command_line parse_command_line(const std::vector<std::string>& args);

// The options for one of the inputs of a run: `input` set to it and, with
// -d, `output` to its output in that folder (for --split, the base of its
// names there).
run_options options_for_input(const run_options& options, const std::string& input);
