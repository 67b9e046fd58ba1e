#include "program.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <new>
#include <string>

#include "command_line.h"
#include "console.h"
#include "convert_mode.h"
#include "help_text.h"
#include "input_walk.h"
#include "list_mode.h"

namespace {

// What became of each input of a run of several.
class run_summary {
 public:
  void add(input_outcome outcome) { ++counts_[static_cast<std::size_t>(outcome)]; }

  // "3 input files: 1 converted whole, 1 with losses, 1 not converted"
  std::string text() const {
    const std::uint64_t inputs = counts_[0] + counts_[1] + counts_[2] + counts_[3];
    std::string t = std::to_string(inputs) + " input files: " + count(input_outcome::whole) + " converted whole, " +
                    count(input_outcome::with_losses) + " with losses, " + count(input_outcome::not_converted) +
                    " not converted";
    if (counts_[static_cast<std::size_t>(input_outcome::kept)] > 0)
      t += ", " + count(input_outcome::kept) + " kept as they were (-n)";
    return t;
  }

 private:
  std::string count(input_outcome o) const { return std::to_string(counts_[static_cast<std::size_t>(o)]); }
  // Indexed by the numeric value of input_outcome, which must therefore stay within 0 to 3;
  // operator[] does not check it.
  std::array<std::uint64_t, 4> counts_{};
};

// One input's conversion, with running out of memory one more way for it to
// fail: what was being written is abandoned on the way out, and the others
// are still converted.
conversion_result convert_one(const run_options& options, program_io& io, console& err) {
  try {
    return convert_cases(options, io, err);
  } catch (const std::bad_alloc&) {
    err.message(options.input_name(), "not converted: out of memory");
  }
  return {exit_failed, input_outcome::not_converted};
}

int list_one(const run_options& options, program_io& io, console& err, listing_heading& heading) {
  try {
    return list_cases(options, io, err, heading);
  } catch (const std::bad_alloc&) {
    err.message(options.input_name(), "not listed: out of memory");
  }
  return exit_failed;
}

int convert_all(const run_options& options, const found_inputs& found, program_io& io, console& err) {
  // Each input on its own, as if it had been given alone; the run ends
  // with the worst of their statuses.
  int worst = found.complete ? exit_done : exit_failed;
  run_summary summary;
  for (const input_entry& input : found.entries) {
    const conversion_result r = convert_one(options_for_input(options, input), io, err);
    worst = std::max(worst, r.status);
    summary.add(r.outcome);
  }
  if (found.entries.size() > 1) err.program_message(summary.text());
  return worst;
}

}  // namespace

int run_qvr2mat(const std::vector<std::string>& args, program_io& io) {
  console err(io.err);
  const parsed_command_line command = parse_command_line(args);
  if (!command.ok()) {
    err.program_message(command.error + " (qvr2mat --help lists the options)");
    return exit_usage;
  }
  const run_options& options = command.options;
  switch (options.action) {
    case run_action::help: print_usage(io.out); break;
    case run_action::version: print_version(io.out); break;
    case run_action::list: {
      const found_inputs found = find_inputs(options, err);
      int worst = found.complete ? exit_done : exit_failed;
      listing_heading heading{found.entries.size() > 1};
      for (const input_entry& input : found.entries)
        worst = std::max(worst, list_one(options_for_input(options, input), io, err, heading));
      return worst;
    }
    case run_action::convert: {
      // A folder for the outputs that is not there is named before any
      // input is read.
      if (!options.output_dir.empty()) {
        const std::string fault = output_folder_fault(options.output_dir);
        if (!fault.empty()) {
          err.message(options.output_dir, fault);
          return exit_failed;
        }
      }
      const found_inputs found = find_inputs(options, err);
      if (options.recursive) {
        const std::string clash = clashing_outputs(options, found.entries);
        if (!clash.empty()) {
          err.program_message(clash + " (qvr2mat --help lists the options)");
          return exit_usage;
        }
      }
      return convert_all(options, found, io, err);
    }
  }
  std::fflush(io.out);
  return std::ferror(io.out) ? exit_failed : exit_done;
}
