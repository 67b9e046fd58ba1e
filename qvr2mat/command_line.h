// What the command line asks for.
#pragma once

#include <string>
#include <vector>

#include "case_selection.h"
#include "qvr_release.h"

enum class run_action { convert, list, help, version };

struct run_options {
  run_action action = run_action::convert;
  std::string input;
  std::string output;        // empty: beside the input; "-": standard output
  bool verbose = false;      // --list -v
  bool split = false;
  bool force = false;
  bool quiet = false;
  case_selection cases;
  qvr_release release = qvr_release::v05_05;
};

struct parsed_command_line {
  run_options options;
  std::string error;  // not empty: the command line is wrong, and why

  bool ok() const { return error.empty(); }
};

// args are the arguments after the program's name.
parsed_command_line parse_command_line(const std::vector<std::string>& args);
