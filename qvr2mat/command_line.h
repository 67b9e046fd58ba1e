// What the command line asks for.
#pragma once

#include <string>
#include <vector>

#include "case_selection.h"
#include "qvr_release.h"
#include "sample_types.h"

enum class run_action { convert, list, help, version };

// "-" as an input: the QVR stream on standard input.
constexpr const char* standard_input_operand = "-";

struct run_options {
  run_action action = run_action::convert;
  std::vector<std::string> inputs;  // every input operand, in the order given
  std::string input;                // the one being converted or listed: the first of `inputs`
  std::string below;                // with -r: the input's folder under the folder operand it was found in
  std::string output;               // empty: beside the input (or in output_dir); "-": standard output
  std::string output_dir;           // -d: every output goes into this folder
  bool verbose = false;             // --list -v
  bool split = false;
  bool force = false;
  bool no_clobber = false;  // -n: an output that exists is kept and not written
  bool strict = false;      // no output at all when a wanted case cannot be converted whole
  bool quiet = false;
  bool recursive = false;  // -r: folders given are walked for their QVR files
  sample_type type = sample_type::as_double;
  std::size_t threads = 0;  // --threads: the conversion's workers, 0 for the default
  case_selection cases;
  qvr_release release = qvr_release::v05_05;

  bool from_standard_input() const { return input == standard_input_operand; }
  // The input as messages name it.
  std::string input_name() const { return from_standard_input() ? "standard input" : input; }
};

struct parsed_command_line {
  run_options options;
  std::string error;  // not empty: the command line is wrong, and why

  bool ok() const { return error.empty(); }
};

// args are the arguments after the program's name. Re-entrant, though it is
// built on getopt_long's global state: each call starts getopt afresh.
parsed_command_line parse_command_line(const std::vector<std::string>& args);

// One input of a run: an operand, or with -r a file found under one.
struct input_entry {
  std::string path;
  std::string below;  // its folder under the folder operand, "" for an operand or a file just inside one
};

// The options for one of the inputs of a run: `input` and `below` set to
// it and, with -d, `output` to its output in that folder (for --split, the
// base of its names there), under `below`.
run_options options_for_input(const run_options& options, const input_entry& input);

// The first two inputs whose outputs would have one name, said as the
// command line's refusal; empty when every output is its own.
std::string clashing_outputs(const run_options& options, const std::vector<input_entry>& inputs);
