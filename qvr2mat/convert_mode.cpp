#include "convert_mode.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "case_judgement.h"
#include "case_output.h"
#include "case_walk.h"
#include "index_pass.h"
#include "index_variables.h"
#include "input_file.h"
#include "output_names.h"
#include "progress.h"
#include "release_texts.h"

namespace {

// An output being written: a temporary of the store, or standard output.
// One that is not finished is abandoned, so no failure leaves a file.
class output {
 public:
  output(program_io& io, std::string name) : io_(io), name_(std::move(name)) {}
  ~output() {
    if (stream_ != nullptr && !to_stdout()) io_.store->abandon(stream_);
  }
  output(const output&) = delete;
  output& operator=(const output&) = delete;

  bool to_stdout() const { return name_ == "-"; }
  std::string label() const { return to_stdout() ? "standard output" : name_; }
  std::FILE* stream() const { return stream_; }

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

  // Puts the output in place; reports and gives false when that fails.
  bool finish(const mat_writer& w, bool replace, console& err) {
    std::FILE* s = stream_;
    stream_ = nullptr;
    if (!w.ok()) {
      err.message(label(), "cannot write: " + w.failure());
      if (!to_stdout()) io_.store->abandon(s);
      return false;
    }
    if (to_stdout()) {
      errno = 0;
      if (std::fflush(s) != 0 || std::ferror(s)) {
        err.message(label(), std::string("cannot write: ") +
                                 (errno != 0 ? std::strerror(errno) : "the stream reported an error"));
        return false;
      }
      return true;
    }
    std::string error;
    if (!io_.store->finish(s, name_, replace, error)) {
      err.message(name_, error);
      return false;
    }
    return true;
  }

 private:
  program_io& io_;
  std::string name_;
  std::FILE* stream_ = nullptr;
};

// Whether a name may be written; reports why not.
bool may_write(program_io& io, const run_options& options, const std::string& name, console& err, int& status) {
  switch (io.store->inspect(name, options.input)) {
    case output_target::absent: return true;
    case output_target::existing_file:
      if (options.force) return true;
      err.message(name, "already exists (-f overwrites it)");
      status = exit_failed;
      return false;
    case output_target::the_input:
      err.message(name, "is the input file: it is never overwritten");
      status = exit_usage;
      return false;
    case output_target::not_a_file:
      err.message(name, "exists and is not a file");
      status = exit_failed;
      return false;
  }
  return true;
}

bool index_into(mat_writer& w, input_file& input, const run_options& options, const file_index& index,
                console& err) {
  switch (write_index_variables(input, options, index, w)) {
    case index_written::done: return true;
    case index_written::output_failed: return true;  // reported when the output is finished
    case index_written::file_changed:
      err.message(options.input, message_text_of(texts_for(options.release).file_changed));
      return false;
    case index_written::list_too_long:
      err.message(options.input, "the comment list of " + std::to_string(index.comment_chars) +
                                     " characters is longer than a MAT level-4 variable holds");
      return false;
  }
  return false;
}

// The last walk over the cases: the wanted ones converted, the others
// passed. write(cursor) writes one; it gives false to end the walk.
template <typename WriteCase>
bool convert_walk(input_file& input, const run_options& options, const file_index& index, console& err,
                  WriteCase write) {
  const std::string changed = message_text_of(texts_for(options.release).file_changed);
  if (!input.rewind()) {
    err.message(options.input, changed);
    return false;
  }
  if (index.to_convert.empty()) return true;
  qvr_case_cursor cursor(input.stream(), options.release);
  std::size_t range = 0;
  bool written = true;
  const walk_end end = walk_cases(cursor, [&](qvr_case_cursor& c) {
    // Pass 1 read these headers from a file of this size; anything else is
    // another file now.
    if (input.size() != index.file_size) return false;
    const std::uint32_t k = c.case_number();
    if (k < index.to_convert[range].first || k > index.to_convert[range].last) return true;
    written = write(c);
    if (k == index.to_convert[range].last) ++range;
    return written && range < index.to_convert.size();
  });
  if (range == index.to_convert.size() || (end == walk_end::stopped && !written)) return written;
  err.message(options.input, changed);
  return false;
}

class conversion {
 public:
  conversion(const run_options& options, program_io& io, console& err, input_file& input, const file_index& index)
      : options_(options),
        io_(io),
        err_(err),
        input_(input),
        index_(index),
        pipeline_(io.window_samples),
        progress_(err, io.err_is_terminal && !options.quiet, options.input, index.convertible, index.file_size),
        context_{input, options.release, err, options.input, pipeline_,
                 [this](std::int64_t bytes) { progress_.update(cases_done_, bytes); }} {}

  // Everything in one output.
  int single(const std::string& name) {
    output out(io_, name);
    if (!out.begin(index_.sample_bytes, err_)) return exit_failed;
    mat_writer w(out.stream());
    if (!index_into(w, input_, options_, index_, err_)) return exit_failed;
    bool complete = true;
    const bool walked = convert_walk(input_, options_, index_, err_, [&](qvr_case_cursor& cursor) {
      const case_written r = write_case(cursor, std::to_string(cursor.case_number()), w, context_);
      ++cases_done_;
      // A case that turns out unreadable now leaves the output incomplete.
      if (r == case_written::unreadable) complete = false;
      return r == case_written::done;
    });
    progress_.finish();
    if (w.ok() && (!walked || !complete)) {
      err_.message(out.label(), "not written: a case could not be converted");
      return exit_failed;
    }
    // A failed write is reported here, and the temporary removed.
    if (!out.finish(w, options_.force, err_)) return exit_failed;
    return index_.failed > 0 ? exit_failed : exit_done;
  }

  // One file per case, and one for the index.
  int split(const std::string& base) {
    int status = exit_done;
    bool names_free = may_write(io_, options_, split_index_name(base), err_, status);
    for (const case_range& r : index_.to_convert)
      for (std::uint64_t k = r.first; k <= r.last; ++k)
        names_free = may_write(io_, options_, split_case_name(base, static_cast<std::uint32_t>(k), index_.cases),
                               err_, status) && names_free;
    if (!names_free) return status;

    {
      output out(io_, split_index_name(base));
      if (!out.begin(0, err_)) return exit_failed;
      mat_writer w(out.stream());
      if (!index_into(w, input_, options_, index_, err_)) return exit_failed;
      if (!out.finish(w, options_.force, err_)) return exit_failed;
    }
    bool all_written = true;
    const bool walked = convert_walk(input_, options_, index_, err_, [&](qvr_case_cursor& cursor) {
      output out(io_, split_case_name(base, cursor.case_number(), index_.cases));
      if (!out.begin(mat_sample_bytes(cursor.record()), err_)) return false;
      mat_writer w(out.stream());
      const case_written r = write_case(cursor, "", w, context_);
      ++cases_done_;
      if (r == case_written::unreadable) {
        all_written = false;
        return true;  // the other cases are still wanted
      }
      return out.finish(w, options_.force, err_);
    });
    progress_.finish();
    return walked && all_written && index_.failed == 0 ? exit_done : exit_failed;
  }

 private:
  const run_options& options_;
  program_io& io_;
  console& err_;
  input_file& input_;
  const file_index& index_;
  sample_pipeline pipeline_;
  progress_meter progress_;
  std::uint64_t cases_done_ = 0;
  case_output_context context_;
};

}  // namespace

int convert_cases(const run_options& options, program_io& io, console& err) {
  const bool to_stdout = options.output == "-";
  if (to_stdout && io.out_is_terminal && !options.force) {
    err.program_message("standard output is a terminal: a MAT file is not written there (-f writes it anyway)");
    return exit_usage;
  }
  const std::string name = options.output.empty() ? default_output_name(options.input) : options.output;
  int status = exit_done;
  if (!options.split && !to_stdout && !may_write(io, options, name, err, status)) return status;

  input_file input;
  std::string reason;
  if (!input.open(options.input, reason)) {
    err.message(options.input, message_text_of(texts_for(options.release).opening_file) + " (" + reason + ")");
    return exit_failed;
  }
  const file_index index = index_cases(input, options, err);
  conversion run(options, io, err, input, index);
  if (options.split) return run.split(split_base(options.output, options.input));
  // One output holds every wanted case or none.
  if (index.failed > 0) {
    err.message(to_stdout ? "standard output" : name,
                "not written: " + std::to_string(index.failed) + " wanted case" + (index.failed == 1 ? "" : "s") +
                    " cannot be converted");
    return exit_failed;
  }
  return run.single(name);
}
