#include "convert_mode.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "case_judgement.h"
#include "case_output.h"
#include "index_pass.h"
#include "index_variables.h"
#include "indexed_file.h"
#include "input_file.h"
#include "input_spool.h"
#include "input_walk.h"
#include "output_names.h"
#include "progress.h"

namespace {

// An output being written: a temporary of the store, or standard output.
// One that is not finished is abandoned, so no failure leaves a file.
class output {
 public:
  output(program_io& io, std::string name) : io_(io), name_(std::move(name)) {}
  // Serves the early returns between begin and finish. stream_ is null when begin failed or finish
  // took the stream over, and standard output is not the store's to abandon.
  ~output() {
    if (stream_ != nullptr && !to_stdout()) io_.store->abandon(stream_);
  }
  output(const output&) = delete;
  output& operator=(const output&) = delete;

  bool to_stdout() const { return name_ == "-"; }
  std::string label() const { return to_stdout() ? "standard output" : name_; }
  std::FILE* stream() const { return stream_; }

  // expected_bytes is the room the store sets aside before the writing; 0 asks for none. Standard
  // output ignores it, and begin cannot fail there.
  bool begin(std::int64_t expected_bytes, console& err) {
    if (to_stdout()) {
      stream_ = io_.out;
      return true;
    }
    std::string error;
    stream_ = io_.store->begin(name_, expected_bytes, error);
    if (stream_ == nullptr) err.message(name_, error);
    return stream_ != nullptr;
  }

  // Puts the output in place. A failure is reported here; a name taken
  // meanwhile (by another run) is the caller's to report: with -n that
  // output counts as kept.
  finish_result finish(const mat_writer& w, bool replace, console& err) {
    std::FILE* s = stream_;
    stream_ = nullptr;
    if (!w.ok()) {
      err.message(label(), "cannot write: " + w.failure());
      if (!to_stdout()) io_.store->abandon(s);
      return finish_result::failed;
    }
    if (to_stdout()) {
      errno = 0;
      if (std::fflush(s) != 0 || std::ferror(s)) {
        err.message(label(), std::string("cannot write: ") +
                                 (errno != 0 ? std::strerror(errno) : "the stream reported an error"));
        return finish_result::failed;
      }
      return finish_result::placed;
    }
    std::string error;
    const finish_result r = io_.store->finish(s, name_, replace, error);
    if (r == finish_result::failed) err.message(name_, error);
    return r;
  }

 private:
  program_io& io_;
  std::string name_;
  std::FILE* stream_ = nullptr;
};

// The verdict on one output name. keep and exists both leave the present file alone, but only
// exists counts as a failure; refused has already been reported.
enum class name_check { write, keep, exists, refused };

// What an output must not be: the input's file. Standard input is the file
// or pipe it comes from, named through its descriptor.
std::string input_identity(const run_options& options, const program_io& io) {
  if (!options.from_standard_input()) return options.input;
  const int fd = fileno(io.in);
  return fd >= 0 ? "/dev/fd/" + std::to_string(fd) : "";
}

// Whether a name may be written: an existing output is kept with -n and
// replaced with -f; `exists` is for the caller to report (--split words all
// of them in one line). Refusals of another kind are reported here.
name_check check_name(program_io& io, const run_options& options, const std::string& name, console& err, int& status) {
  switch (io.store->inspect(name, input_identity(options, io))) {
    case output_target::absent: return name_check::write;
    case output_target::existing_file:
      if (options.force) return name_check::write;
      if (options.no_clobber) return name_check::keep;
      status = std::max(status, static_cast<int>(exit_failed));
      return name_check::exists;
    case output_target::the_input:
      err.message(name, "is the input file: it is never overwritten");
      status = exit_usage;
      return name_check::refused;
    case output_target::not_a_file:
      err.message(name, "exists and is not a file");
      status = std::max(status, static_cast<int>(exit_failed));
      return name_check::refused;
  }
  return name_check::write;
}

// The numbers of the wanted cases left out, as a 1 x n row of doubles
// after the index's variables; no variable when none is left out, so that
// the output of a file converted whole is what it always was.
bool unconverted_into(mat_writer& w, const run_options& options, const file_index& index, console& err) {
  if (index.unconverted.empty()) return true;
  if (index.unconverted.size() > static_cast<std::size_t>(INT32_MAX)) {
    err.message(options.input_name(), "the list of unconverted cases is longer than a MAT level-4 variable holds");
    return false;
  }
  w.matrix_header("unconverted", 1, static_cast<std::int32_t>(index.unconverted.size()));
  constexpr std::size_t piece = 4096;
  double values[piece];
  for (std::size_t at = 0; at < index.unconverted.size() && w.ok(); at += piece) {
    const std::size_t n = std::min(piece, index.unconverted.size() - at);
    for (std::size_t i = 0; i < n; ++i) values[i] = index.unconverted[at + i];
    w.elements(values, n);
  }
  return true;
}

bool index_into(mat_writer& w, const indexed_file& file, const run_options& options, const file_index& index,
                console& err) {
  switch (write_index_variables(file, w)) {
    case index_written::done: return unconverted_into(w, options, index, err);
    case index_written::output_failed: return true;  // reported when the output is finished
    case index_written::list_too_long:
      err.message(options.input_name(), "the comment list of " + std::to_string(file.comment_list_chars()) +
                                            " characters is longer than a MAT level-4 variable holds");
      return false;
  }
  return false;
}

std::string changed_text() {
  fault_report changed;
  changed.fault = input_fault::changed;
  return fault_text(changed);
}

// The wanted cases that convert, in order: write(k) writes case k (counted
// from 1), and gives false to end the run over them. Each is read only
// while the file is still the one indexed, holding the headers the index
// was read from.
template <typename WriteCase>
bool convert_cases_of(input_file& input, const indexed_file& file, const run_options& options, const file_index& index,
                      console& err, WriteCase write) {
  const std::int64_t relied_on = file.size() > 0 ? file.entries().back().block_offset : 0;
  for (const case_range& r : index.to_convert) {
    for (std::uint64_t k = r.first; k <= r.last; ++k) {
      if (!input.unchanged(relied_on)) {
        err.message(options.input_name(), changed_text());
        return false;
      }
      if (!write(static_cast<std::uint32_t>(k))) return false;
    }
  }
  return true;
}

class conversion {
 public:
  conversion(const run_options& options, program_io& io, console& err, input_file& input, const indexed_file& file,
             const file_index& index)
      : options_(options),
        io_(io),
        err_(err),
        input_(input),
        file_(file),
        index_(index),
        pipeline_(io.window_samples, options.threads),
        progress_(err, io.err_is_terminal && !options.quiet, options.input_name(), index.convertible,
                  file.indexed_size() < 0 ? file.indexed_extent() : file.indexed_size()),
        input_name_(options.input_name()),
        context_{file,
                 input.as_indexed(file.indexed_size()),
                 options.release,
                 options.type,
                 err,
                 input_name_,
                 pipeline_,
                 [this](std::int64_t bytes) { progress_.update(cases_done_, bytes); }} {}

  // Everything in one output.
  conversion_result single(const std::string& name) {
    output out(io_, name);
    if (!out.begin(index_.sample_bytes, err_)) return not_converted();
    mat_writer w(out.stream());
    if (!index_into(w, file_, options_, index_, err_)) return not_converted();
    bool complete = true;
    const bool walked = convert_cases_of(input_, file_, options_, index_, err_, [&](std::uint32_t k) {
      const case_written r = write_case(k - 1, std::to_string(k), w, context_);
      ++cases_done_;
      // A case that turns out unreadable now leaves the output incomplete.
      if (r == case_written::unreadable) complete = false;
      // --strict: nor may it hold zeros that the index pass did not foresee.
      return r == case_written::done && !(options_.strict && context_.losses > 0);
    });
    progress_.finish();
    if (w.ok() && options_.strict && context_.losses > 0) {
      err_.message(out.label(), "not written: a case could not be converted whole");
      return not_converted();
    }
    if (w.ok() && (!walked || !complete)) {
      err_.message(out.label(), "not written: a case could not be converted");
      return not_converted();
    }
    // A failed write is reported here, and the temporary removed.
    switch (out.finish(w, options_.force, err_)) {
      case finish_result::placed: break;
      case finish_result::name_taken: return taken_meanwhile(out.label());
      case finish_result::failed: return not_converted();
    }
    report_left_out(out.label());
    return written(index_.lossy() || context_.losses > 0);
  }

  // One file per case, and one for the index: every one that can be
  // written is, whatever became of the others.
  conversion_result split(const std::string& base) {
    int status = exit_done;
    std::vector<std::string> existing;
    std::uint64_t kept = 0;
    const auto check = [&](const std::string& name) {
      const name_check c = check_name(io_, options_, name, err_, status);
      if (c == name_check::exists) existing.push_back(name);
      if (c == name_check::keep) ++kept;
      return c == name_check::write;
    };
    const bool write_index = check(split_index_name(base));
    // The cases not to write, in order: the walk meets them in the same order.
    std::vector<std::uint32_t> passed;
    for (const case_range& r : index_.to_convert)
      for (std::uint64_t k = r.first; k <= r.last; ++k)
        if (!check(split_case_name(base, static_cast<std::uint32_t>(k), index_.cases)))
          passed.push_back(static_cast<std::uint32_t>(k));
    report_existing(base, existing, kept);

    std::uint64_t files = 0;
    if (write_index) {
      output out(io_, split_index_name(base));
      if (!out.begin(0, err_)) return outcome_of(exit_failed, files);
      mat_writer w(out.stream());
      if (!index_into(w, file_, options_, index_, err_)) return outcome_of(exit_failed, files);
      if (!placed_or_kept(out.finish(w, options_.force, err_), out.label(), status, files, kept))
        return outcome_of(exit_failed, files);
    }
    bool all_written = true;
    std::size_t next_passed = 0;
    qvr_details d;
    const bool walked = convert_cases_of(input_, file_, options_, index_, err_, [&](std::uint32_t k) {
      if (next_passed < passed.size() && passed[next_passed] == k) {
        ++next_passed;
        ++cases_done_;
        return true;
      }
      output out(io_, split_case_name(base, k, index_.cases));
      file_.fill(k - 1, d);
      if (!out.begin(mat_sample_bytes(d, options_.type), err_)) return false;
      mat_writer w(out.stream());
      const std::uint64_t losses_before = context_.losses;
      const case_written r = write_case(k - 1, "", w, context_);
      ++cases_done_;
      if (r == case_written::unreadable) {
        all_written = false;
        return true;  // the other cases are still wanted
      }
      // --strict: the file turned out cut while the case was read. What was
      // written before stays; nothing after it is.
      if (options_.strict && context_.losses > losses_before) {
        err_.message(out.label(), "not written: the case could not be converted whole");
        return false;
      }
      return placed_or_kept(out.finish(w, options_.force, err_), out.label(), status, files, kept);
    });
    progress_.finish();
    const bool whole = walked && all_written && !index_.lossy() && context_.losses == 0;
    return outcome_of(std::max(status, static_cast<int>(whole ? exit_done : exit_failed)), files,
                      kept > 0 && files == 0 && whole);
  }

 private:
  conversion_result not_converted() const { return {exit_failed, input_outcome::not_converted}; }
  static conversion_result written(bool lossy) {
    return {lossy ? exit_failed : exit_done, lossy ? input_outcome::with_losses : input_outcome::whole};
  }
  // Another run put an output under the name after it was found free: with
  // -n that is an output kept, as if it had been there from the start.
  conversion_result taken_meanwhile(const std::string& label) {
    if (options_.no_clobber) {
      err_.message(label, "already there: kept (-n)");
      return {exit_done, input_outcome::kept};
    }
    err_.message(label, "already exists (-f overwrites it)");
    return not_converted();
  }

  // A --split output finished: counted as written, or as kept (-n) or
  // refused when another run took its name meanwhile. False for a failure.
  bool placed_or_kept(finish_result r, const std::string& label, int& status, std::uint64_t& files,
                      std::uint64_t& kept) {
    switch (r) {
      case finish_result::placed: ++files; return true;
      case finish_result::name_taken:
        if (options_.no_clobber) {
          err_.message(label, "already there: kept (-n)");
          ++kept;
        } else {
          err_.message(label, "already exists (-f overwrites it)");
          status = std::max(status, static_cast<int>(exit_failed));
        }
        return true;
      case finish_result::failed: break;
    }
    return false;
  }

  static conversion_result outcome_of(int status, std::uint64_t files, bool only_kept = false) {
    if (only_kept) return {status, input_outcome::kept};
    if (files == 0) return {std::max(status, static_cast<int>(exit_failed)), input_outcome::not_converted};
    return {status, status == exit_done ? input_outcome::whole : input_outcome::with_losses};
  }

  void report_left_out(const std::string& label) {
    const std::size_t n = index_.unconverted.size();
    if (n == 0) return;
    err_.message(label, "written without " + std::to_string(n) + " wanted case" + (n == 1 ? "" : "s") + " (" +
                            (n == 1 ? "its number is" : "their numbers are") + " in the variable unconverted)");
  }

  // One line for every existing output, whatever their number.
  void report_existing(const std::string& base, const std::vector<std::string>& existing, std::uint64_t kept) {
    if (kept > 0)
      err_.message(base + "-*.mat",
                   std::to_string(kept) + " output" + (kept == 1 ? "" : "s") + " already there kept (-n)");
    if (existing.size() == 1) {
      err_.message(existing[0], "already exists (-f overwrites it)");
    } else if (existing.size() > 1) {
      err_.message(base + "-*.mat", std::to_string(existing.size()) + " outputs already exist, " + existing[0] +
                                        " the first: not written (-f overwrites them, -n keeps them)");
    }
  }

  const run_options& options_;
  program_io& io_;
  console& err_;
  input_file& input_;
  const indexed_file& file_;
  const file_index& index_;
  sample_pipeline pipeline_;
  progress_meter progress_;
  std::uint64_t cases_done_ = 0;
  std::string input_name_;
  // Declared last because members are built in this order: it is given pipeline_, and its callback
  // uses progress_ and cases_done_. The callback holds this, so the object must stay where it was
  // built.
  case_output_context context_;
};

// The input opened, or standard input copied whole to be read as a file.
bool open_input(const run_options& options, program_io& io, console& err, input_file& input) {
  if (options.from_standard_input()) {
    const std::string folder = options.output == "-" ? spool_folder_without_output()
                               : options.split       ? folder_of(split_base(options.output, options.input))
                                                     : folder_of(options.output);
    std::string error;
    const int copy = spool_stream(io.in, folder, error);
    if (copy < 0) {
      err.message(options.input_name(), error);
      return false;
    }
    input.adopt(copy);
    return true;
  }
  const fault_report refused = input.open(options.input);
  if (refused.fault != input_fault::none) {
    err.message(options.input_name(), fault_text(refused));
    return false;
  }
  return true;
}

// Why --strict writes nothing: "1 wanted case cannot be converted, 2 would
// hold zeros, a damaged header ends the headers".
std::string strict_refusal(const file_index& index) {
  const auto cases = [](std::uint64_t n) { return std::to_string(n) + " wanted case" + (n == 1 ? "" : "s"); };
  std::string why;
  const auto add = [&](const std::string& part) { why += (why.empty() ? "" : ", ") + part; };
  if (index.failed > 0) add(cases(index.failed) + " cannot be converted");
  if (index.short_cases > 0) add(cases(index.short_cases) + " would hold zeros");
  if (index.headers_damaged) add("a damaged header ends the headers");
  return why;
}

}  // namespace

conversion_result convert_cases(const run_options& options, program_io& io, console& err) {
  const bool to_stdout = options.output == "-";
  if (to_stdout && io.out_is_terminal && !options.force) {
    err.program_message("standard output is a terminal: a MAT file is not written there (-f writes it anyway)");
    return {exit_usage, input_outcome::not_converted};
  }
  const std::string name = options.output.empty() ? default_output_name(options.input) : options.output;
  if (!options.split && !to_stdout) {
    int status = exit_done;
    switch (check_name(io, options, name, err, status)) {
      case name_check::write: break;
      case name_check::keep: err.message(name, "already there: kept (-n)"); return {exit_done, input_outcome::kept};
      case name_check::exists:
        err.message(name, "already exists (-f overwrites it)");
        return {status, input_outcome::not_converted};
      case name_check::refused: return {status, input_outcome::not_converted};
    }
  }

  input_file input;
  if (!open_input(options, io, err, input)) return {exit_failed, input_outcome::not_converted};
  indexed_file file;
  const fault_report opened = file.open(input.source(), options.release);
  const file_index index = judge_index(file, opened, options, err);
  if (index.not_qvr) return {exit_failed, input_outcome::not_converted};
  const std::string label = options.split ? split_base(options.output, options.input) + "-*.mat"
                            : to_stdout   ? "standard output"
                                          : name;
  // --strict: one output holds every wanted case whole or none is written.
  // Without it, an output is written for what converts, but not for nothing
  // at all.
  if (options.strict && index.lossy()) {
    err.message(label, "not written: " + strict_refusal(index));
    return {exit_failed, input_outcome::not_converted};
  }
  if (index.failed > 0 && index.convertible == 0) {
    err.message(label, "not written: no wanted case can be converted");
    return {exit_failed, input_outcome::not_converted};
  }
  if (!options.output_dir.empty() && !options.below.empty()) {
    std::string folder, why;
    if (!make_folders_below(options.output_dir, options.below, folder, why)) {
      err.message(folder, why);
      return {exit_failed, input_outcome::not_converted};
    }
  }
  conversion run(options, io, err, input, file, index);
  if (options.split) return run.split(split_base(options.output, options.input));
  return run.single(name);
}
