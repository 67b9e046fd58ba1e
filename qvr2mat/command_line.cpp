#include "command_line.h"

#include <cstddef>

namespace {

enum class option_id { output, list, verbose, cases, split, release, force, quiet, help, version };

struct option_spec {
  option_id id;
  char short_name;  // 0: none
  const char* long_name;
  bool takes_value;
};

constexpr option_spec option_table[] = {
    {option_id::output, 'o', "output", true},   {option_id::list, 0, "list", false},
    {option_id::verbose, 'v', "verbose", false}, {option_id::cases, 0, "cases", true},
    {option_id::split, 0, "split", false},      {option_id::release, 0, "release", true},
    {option_id::force, 'f', "force", false},     {option_id::quiet, 'q', "quiet", false},
    {option_id::help, 'h', "help", false},       {option_id::version, 0, "version", false},
};

const option_spec* find_long(const std::string& name) {
  for (const option_spec& o : option_table)
    if (name == o.long_name) return &o;
  return nullptr;
}

const option_spec* find_short(char name) {
  for (const option_spec& o : option_table)
    if (o.short_name != 0 && o.short_name == name) return &o;
  return nullptr;
}

// Applies one option; false with the reason in `error` when its value is wrong.
bool apply(const option_spec& o, const std::string& value, run_options& r, bool& list_seen, std::string& error) {
  switch (o.id) {
    case option_id::output:
      if (value.empty()) {
        error = "-o needs a file name";
        return false;
      }
      r.output = value;
      return true;
    case option_id::list: list_seen = true; return true;
    case option_id::verbose: r.verbose = true; return true;
    case option_id::cases: {
      std::string why;
      if (!r.cases.parse(value, why)) {
        error = "--cases " + value + ": " + why;
        return false;
      }
      return true;
    }
    case option_id::split: r.split = true; return true;
    case option_id::release:
      if (value == "V05-05") {
        r.release = qvr_release::v05_05;
      } else if (value == "V05-04") {
        r.release = qvr_release::v05_04;
      } else {
        error = "--release " + value + ": the releases are V05-05 and V05-04";
        return false;
      }
      return true;
    case option_id::force: r.force = true; return true;
    case option_id::quiet: r.quiet = true; return true;
    case option_id::help: r.action = run_action::help; return true;
    case option_id::version:
      if (r.action != run_action::help) r.action = run_action::version;
      return true;
  }
  return true;
}

// Options that make no sense together, once everything has been read.
std::string check_combination(const run_options& r, bool list_seen, bool cases_seen) {
  if (list_seen) {
    if (!r.output.empty()) return "--list writes nothing: -o does not go with it";
    if (r.split) return "--list writes nothing: --split does not go with it";
    if (cases_seen) return "--list shows every case: --cases does not go with it";
    if (r.force) return "--list writes nothing: -f does not go with it";
  } else if (r.verbose) {
    return "-v goes with --list";
  }
  if (r.split && r.output == "-") return "--split writes files: it cannot write to standard output";
  if (r.input.empty()) return "no input file";
  // Every case is read twice (the index, then the data): a pipe cannot be.
  if (r.input == "-") return "the input must be a file: standard input cannot be read";
  return "";
}

}  // namespace

parsed_command_line parse_command_line(const std::vector<std::string>& args) {
  parsed_command_line p;
  run_options& r = p.options;
  bool list_seen = false;
  bool cases_seen = false;
  std::vector<std::string> operands;
  bool options_ended = false;

  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (options_ended || a == "-" || a.size() < 2 || a[0] != '-') {
      operands.push_back(a);
      continue;
    }
    if (a == "--") {
      options_ended = true;
      continue;
    }
    if (a[1] == '-') {
      // --name or --name=value
      const std::size_t eq = a.find('=');
      const std::string name = a.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
      const option_spec* o = find_long(name);
      if (o == nullptr) {
        p.error = "unknown option --" + name;
        return p;
      }
      std::string value;
      if (o->takes_value) {
        if (eq != std::string::npos) {
          value = a.substr(eq + 1);
        } else if (i + 1 < args.size()) {
          value = args[++i];
        } else {
          p.error = "--" + name + " needs a value";
          return p;
        }
      } else if (eq != std::string::npos) {
        p.error = "--" + name + " takes no value";
        return p;
      }
      if (o->id == option_id::cases) cases_seen = true;
      if (!apply(*o, value, r, list_seen, p.error)) return p;
      continue;
    }
    // -abc, or -oVALUE / -o VALUE
    for (std::size_t k = 1; k < a.size(); ++k) {
      const option_spec* o = find_short(a[k]);
      if (o == nullptr) {
        p.error = "unknown option -" + std::string(1, a[k]);
        return p;
      }
      std::string value;
      if (o->takes_value) {
        if (k + 1 < a.size()) {
          value = a.substr(k + 1);
        } else if (i + 1 < args.size()) {
          value = args[++i];
        } else {
          p.error = "-" + std::string(1, a[k]) + " needs a value";
          return p;
        }
        if (!apply(*o, value, r, list_seen, p.error)) return p;
        break;
      }
      if (!apply(*o, value, r, list_seen, p.error)) return p;
    }
  }

  if (r.action == run_action::help || r.action == run_action::version) return p;
  if (operands.size() > 1) {
    p.error = "one input file at a time (" + operands[1] + " is a second)";
    return p;
  }
  if (!operands.empty()) r.input = operands[0];
  if (list_seen) r.action = run_action::list;
  p.error = check_combination(r, list_seen, cases_seen);
  return p;
}
