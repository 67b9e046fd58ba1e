#include "program.h"

#include <algorithm>

#include "command_line.h"
#include "console.h"
#include "convert_mode.h"
#include "help_text.h"
#include "list_mode.h"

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
    case run_action::list: return list_cases(options, io, err);
    case run_action::convert: {
      // Each input on its own, as if it had been given alone; the run ends
      // with the worst of their statuses.
      int worst = exit_done;
      for (const std::string& input : options.inputs)
        worst = std::max(worst, convert_cases(options_for_input(options, input), io, err));
      return worst;
    }
  }
  std::fflush(io.out);
  return std::ferror(io.out) ? exit_failed : exit_done;
}
