#include "command_line.h"

#include <getopt.h>

#include <cstddef>
#include <map>
#include <mutex>
#include <string>

#include "output_names.h"

// The C library's getopt_long reads the command line, so that qvr2mat takes
// what every other getopt program takes (unique prefixes of long options,
// --name=value, clustered short options, --) with no parser of its own to
// get wrong. Its messages are not used: opterr is off, and each fault is
// worded here from what getopt_long returns, in qvr2mat's own texts.

namespace {

// The long-only options, given codes beyond every character.
enum long_only : int {
  opt_list = 256,
  opt_cases,
  opt_split,
  opt_release,
  opt_strict,
  opt_version,
  opt_type,
  opt_threads
};

// --type's values, and what each asks for.
struct type_name {
  const char* name;
  sample_type type;
};
constexpr type_name type_names[] = {
    {"double", sample_type::as_double},
    {"single", sample_type::as_single},
    {"stored", sample_type::as_stored},
};

constexpr option long_options[] = {
    {"output", required_argument, nullptr, 'o'},
    {"output-dir", required_argument, nullptr, 'd'},
    {"list", no_argument, nullptr, opt_list},
    {"verbose", no_argument, nullptr, 'v'},
    {"cases", required_argument, nullptr, opt_cases},
    {"split", no_argument, nullptr, opt_split},
    {"strict", no_argument, nullptr, opt_strict},
    {"type", required_argument, nullptr, opt_type},
    {"threads", required_argument, nullptr, opt_threads},
    {"recursive", no_argument, nullptr, 'r'},
    {"release", required_argument, nullptr, opt_release},
    {"force", no_argument, nullptr, 'f'},
    {"no-clobber", no_argument, nullptr, 'n'},
    {"quiet", no_argument, nullptr, 'q'},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, opt_version},
    {nullptr, 0, nullptr, 0},
};

// "-": every operand comes back in its place as option 1, whatever
// POSIXLY_CORRECT says, so that nothing is reordered; ":": a missing value
// comes back as ':', told apart from an unknown option.
constexpr const char short_options[] = "-:o:d:vfnqhr";

const option* by_code(int code) {
  for (const option& o : long_options)
    if (o.name != nullptr && o.val == code) return &o;
  return nullptr;
}

// The name of an option as the user wrote it in `arg`: "--cases" (in full,
// for a prefix too) when the argument is a long option, "-c" otherwise.
std::string spelled(int code, const char* arg) {
  const option* o = by_code(code);
  if (o != nullptr && arg[0] == '-' && arg[1] == '-') return std::string("--") + o->name;
  return std::string("-") + static_cast<char>(code);
}

// An unknown or ambiguous long option, from the argument that held it.
std::string long_option_fault(const std::string& arg) {
  const std::size_t eq = arg.find('=');
  const std::string name = arg.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
  std::string matches;
  int count = 0;
  for (const option& o : long_options) {
    if (o.name == nullptr || std::string(o.name).compare(0, name.size(), name) != 0) continue;
    matches += (count++ == 0 ? "--" : " or --") + std::string(o.name);
  }
  if (count > 1) return "ambiguous option --" + name + " (" + matches + ")";
  return "unknown option --" + name;
}

struct seen_options {
  bool list = false;
  bool cases = false;
  bool type = false;
};

// Applies one option; false with the reason in `error` when its value is wrong.
bool apply(int code, const std::string& value, run_options& r, seen_options& seen, std::string& error) {
  switch (code) {
    case 'o':
      if (value.empty()) {
        error = "-o needs a file name";
        return false;
      }
      r.output = value;
      return true;
    case 'd':
      if (value.empty()) {
        error = "-d needs a folder name";
        return false;
      }
      r.output_dir = value;
      return true;
    case opt_list: seen.list = true; return true;
    case 'v': r.verbose = true; return true;
    case opt_cases: {
      seen.cases = true;
      std::string why;
      if (!r.cases.parse(value, why)) {
        error = "--cases " + value + ": " + why;
        return false;
      }
      return true;
    }
    case opt_split: r.split = true; return true;
    case opt_type:
      seen.type = true;
      for (const type_name& t : type_names) {
        if (value == t.name) {
          r.type = t.type;
          return true;
        }
      }
      error = "--type " + value + ": the types are double, single and stored";
      return false;
    case opt_threads: {
      // A whole number from 1 to the most the core's runner starts, in
      // digits alone.
      std::size_t n = 0;
      bool digits = !value.empty() && value.size() <= 2;
      for (const char c : value) {
        digits = digits && c >= '0' && c <= '9';
        n = n * 10 + static_cast<std::size_t>(c - '0');
      }
      if (!digits || n < 1 || n > 64) {
        error = "--threads " + value + ": a whole number from 1 to 64";
        return false;
      }
      r.threads = n;
      return true;
    }
    case 'r': r.recursive = true; return true;
    case opt_strict: r.strict = true; return true;
    case opt_release:
      if (release_named(value.c_str(), r.release)) return true;
      error = "--release " + value + ": " + releases_known;
      return false;
    case 'f': r.force = true; return true;
    case 'n': r.no_clobber = true; return true;
    case 'q': r.quiet = true; return true;
    case 'h': r.action = run_action::help; return true;
    case opt_version:
      if (r.action != run_action::help) r.action = run_action::version;
      return true;
    default: return true;
  }
}

// What one input's output is called, for telling two inputs apart: the
// output file, or with --split the base of its names.
std::string output_of(const run_options& r, const input_entry& input) {
  const run_options one = options_for_input(r, input);
  if (r.split) return split_base(one.output, input.path) + "-*.mat";
  return one.output.empty() ? default_output_name(input.path) : one.output;
}

// Options that make no sense together, once everything has been read.
std::string check_combination(const run_options& r, const seen_options& seen) {
  if (seen.list) {
    if (!r.output.empty()) return "--list writes nothing: -o does not go with it";
    if (r.split) return "--list writes nothing: --split does not go with it";
    if (seen.cases) return "--list shows every case: --cases does not go with it";
    if (r.force) return "--list writes nothing: -f does not go with it";
    if (!r.output_dir.empty()) return "--list writes nothing: -d does not go with it";
    if (r.no_clobber) return "--list writes nothing: -n does not go with it";
    if (r.strict) return "--list writes nothing: --strict does not go with it";
    if (seen.type) return "--list writes nothing: --type does not go with it";
    if (r.threads != 0) return "--list converts nothing: --threads does not go with it";
  } else if (r.verbose) {
    return "-v goes with --list";
  }
  if (r.split && r.output == "-") return "--split writes files: it cannot write to standard output";
  if (r.inputs.empty() || (r.inputs.size() == 1 && r.inputs[0].empty())) return "no input file";
  std::size_t streams = 0;
  for (const std::string& input : r.inputs) {
    if (input.empty()) return "an input file name is empty";
    if (input == standard_input_operand) ++streams;
  }
  if (streams > 1) return "- is given twice: standard input is read once";
  // A stream has no name to name its output after.
  if (streams > 0 && !seen.list && r.output.empty()) return "- reads standard input: -o names its output";
  if (r.force && r.no_clobber) return "-n keeps existing outputs: -f does not go with it";
  if (r.no_clobber && r.output == "-") return "-o - writes to standard output: -n does not go with it";
  if (!r.output.empty() && !r.output_dir.empty()) return "-d puts every output in DIR: -o does not go with it";
  if (!r.output.empty() && r.recursive) return "-r converts the QVR files of folders: -o does not go with it";
  if (!r.output.empty() && r.inputs.size() > 1)
    return "-o names the output of one input: " + std::to_string(r.inputs.size()) + " input files are given";
  // Refused before anything is read: the second would replace the first.
  // What folders hold is known only once they are walked (program.cpp).
  if (seen.list || r.recursive) return "";
  std::vector<input_entry> entries;
  for (const std::string& input : r.inputs) entries.push_back({input, ""});
  return clashing_outputs(r, entries);
}

// getopt_long keeps its place in globals: one parse at a time, each started
// afresh (optind 0 makes glibc forget the last command line entirely, the
// argument it stood in included).
std::mutex getopt_in_use;

}  // namespace

parsed_command_line parse_command_line(const std::vector<std::string>& args) {
  parsed_command_line p;
  run_options& r = p.options;
  seen_options seen;

  // getopt_long takes a C argv; it may reorder it, so it gets copies.
  std::vector<std::string> copies;
  copies.reserve(args.size() + 1);
  copies.emplace_back("qvr2mat");
  copies.insert(copies.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(copies.size());

  const std::lock_guard<std::mutex> lock(getopt_in_use);
  optind = 0;
  opterr = 0;
  for (;;) {
    const int code = getopt_long(argc, argv.data(), short_options, long_options, nullptr);
    if (code == -1) break;
    if (code == 1) {
      r.inputs.emplace_back(optarg);
      continue;
    }
    if (code == ':') {
      // Only the last argument can lack its value.
      p.error = spelled(optopt, argv[argc - 1]) + " needs a value";
      return p;
    }
    if (code == '?') {
      const std::string arg = argv[optind - 1];
      if (optopt == 0) {
        p.error = long_option_fault(arg);
      } else if (by_code(optopt) != nullptr && arg.compare(0, 2, "--") == 0) {
        p.error = std::string("--") + by_code(optopt)->name + " takes no value";
      } else {
        p.error = "unknown option -" + std::string(1, static_cast<char>(optopt));
      }
      return p;
    }
    if (!apply(code, optarg != nullptr ? optarg : "", r, seen, p.error)) return p;
  }
  // What follows "--" is operands, even where it looks like an option.
  for (int i = optind; i < argc; ++i) r.inputs.emplace_back(argv[i]);

  if (r.action == run_action::help || r.action == run_action::version) return p;
  if (!r.inputs.empty()) r.input = r.inputs[0];
  if (seen.list) r.action = run_action::list;
  p.error = check_combination(r, seen);
  return p;
}

run_options options_for_input(const run_options& options, const input_entry& input) {
  run_options one = options;
  one.input = input.path;
  one.below = input.below;
  if (!options.output_dir.empty()) {
    const std::string& dir = options.output_dir;
    one.output = dir + (dir.back() == '/' ? "" : "/") + (input.below.empty() ? "" : input.below + "/") +
                 leaf_of(default_output_name(input.path));
  }
  return one;
}

std::string clashing_outputs(const run_options& options, const std::vector<input_entry>& inputs) {
  // A map, not a comparison of every pair: an archive may hold a hundred
  // thousand files.
  std::map<std::string, std::size_t> first_with;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const std::string out = output_of(options, inputs[i]);
    const auto [at, fresh] = first_with.emplace(out, i);
    if (!fresh) return inputs[at->second].path + " and " + inputs[i].path + " would both be written to " + out;
  }
  return "";
}
