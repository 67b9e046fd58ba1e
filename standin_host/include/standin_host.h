// Running the module's entry point the way MATLAB does, for tests, fuzz
// targets and benchmarks: inputs in, outputs, console text, standard output
// and the error text out, with the host's bookkeeping checked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct mxArray;

namespace standin {

// A MATLAB value as a test sees it: a real double array or a text.
struct value {
  bool is_text = false;
  std::vector<std::size_t> dims;  // at least two
  std::vector<double> real;       // column order
  std::string text;

  static value make_text(std::string t);
  static value make_scalar(double v);
  static value make_matrix(std::vector<std::size_t> dims, std::vector<double> data);
  std::size_t numel() const;
};

struct call_result {
  std::vector<std::optional<value>> outputs;  // one slot per requested output (at least one)
  std::string console;                        // everything mexPrintf showed
  std::string standard_output;                // what the module printed with printf
  std::optional<std::string> error;           // the text raised with mexErrMsgTxt
  std::size_t blocks_left = 0;     // mxCalloc/mxRealloc blocks the call still held at its end
  int descriptors_leaked = 0;      // open descriptors after the call minus before
  std::vector<std::string> faults; // misuse of the host: frees of foreign blocks, bad classes

  bool ok() const { return !error.has_value(); }
  const value& out(std::size_t k) const;  // output k (0-based); throws when unassigned
};

struct call_options {
  // Largest block one allocation may take; past it the call fails as MATLAB
  // does when memory runs out. 16 GiB, or all a 32-bit host can address.
  std::size_t allocation_limit = (std::uint64_t{1} << 34) < SIZE_MAX
                                     ? static_cast<std::size_t>(std::uint64_t{1} << 34)
                                     : SIZE_MAX;
  // Octave's mxGetString copies nothing when the text does not fit; MATLAB
  // copies what fits. Both are modelled.
  bool copy_nothing_when_text_too_long = false;
  // Whether to capture standard output (needs a descriptor swap).
  bool capture_standard_output = true;
};

// The entry point of a module, as a host looks it up.
using entry_point = void (*)(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

// Runs one call of the given entry point.
call_result call_entry(entry_point entry, int nlhs, const std::vector<value>& inputs,
                       const call_options& options = {});

// Runs one call of the module linked into this program.
call_result call_quivload(int nlhs, const std::vector<value>& inputs, const call_options& options = {});

}  // namespace standin
