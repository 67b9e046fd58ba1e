// Running the module's entry point the way MATLAB does, for tests, fuzz
// targets and benchmarks: inputs in, outputs, console text, standard output
// and the error text out, with the host's bookkeeping checked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct mxArray;

namespace standin {

// Storage for array elements. Like MATLAB's own arrays, a new array's zeros
// come from calloc (fresh pages are zero already), not from a pass that
// writes them: a module that fills a large output touches its memory once.
template <typename T>
struct zeroed_allocator {
  using value_type = T;
  zeroed_allocator() = default;
  template <typename U>
  zeroed_allocator(const zeroed_allocator<U>&) noexcept {}
  T* allocate(std::size_t n) {
    void* p = std::calloc(n > 0 ? n : 1, sizeof(T));
    if (p == nullptr) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, std::size_t) noexcept { std::free(p); }
  // Value-initialisation is what calloc already did.
  template <typename U>
  void construct(U*) noexcept {}
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
  friend bool operator==(const zeroed_allocator&, const zeroed_allocator&) { return true; }
  friend bool operator!=(const zeroed_allocator&, const zeroed_allocator&) { return false; }
};

using real_data = std::vector<double, zeroed_allocator<double>>;

// Tests compare elements with plain vectors.
inline bool operator==(const real_data& a, const std::vector<double>& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}
inline bool operator==(const std::vector<double>& a, const real_data& b) { return b == a; }
inline bool operator!=(const real_data& a, const std::vector<double>& b) { return !(a == b); }

// A MATLAB value as a test sees it: a real double array or a text.
struct value {
  bool is_text = false;
  std::vector<std::size_t> dims;  // at least two
  real_data real;                 // column order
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
  std::size_t blocks_left = 0;                // mxCalloc/mxRealloc blocks the call still held at its end
  int descriptors_leaked = 0;                 // open descriptors after the call minus before
  std::vector<std::string> faults;            // misuse of the host: frees of foreign blocks, bad classes

  bool ok() const { return !error.has_value(); }
  const value& out(std::size_t k) const;  // output k (0-based); throws when unassigned
};

struct call_options {
  // Largest block one allocation may take; past it the call fails as MATLAB
  // does when memory runs out. 16 GiB, or all a 32-bit host can address.
  std::size_t allocation_limit =
      (std::uint64_t{1} << 34) < SIZE_MAX ? static_cast<std::size_t>(std::uint64_t{1} << 34) : SIZE_MAX;
  // Octave's mxGetString copies nothing when the text does not fit; MATLAB
  // copies what fits. Both are modelled.
  bool copy_nothing_when_text_too_long = false;
  // Whether to capture standard output (needs a descriptor swap).
  bool capture_standard_output = true;
  // New arrays start as zeros, as MATLAB's do, unless this is set: then
  // every element starts as uninitialised_pattern, like memory no one has
  // written, so that a test sees any element the module left unwritten.
  bool fill_new_arrays_with_pattern = false;
  // Called before each allocation the module asks of the host (mxCalloc,
  // mxRealloc, a new array), with its size in bytes: a test can change the
  // data file meanwhile, as another program might.
  std::function<void(std::size_t bytes)> on_allocation;
};

// A signalling NaN with a payload no conversion produces.
constexpr std::uint64_t uninitialised_pattern = 0x7FF4'0000'DEAD'BEEFull;

// Whether any element of a double array still holds the pattern.
bool holds_uninitialised(const value& v);

// The entry point of a module, as a host looks it up.
using entry_point = void (*)(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

// Runs one call of the given entry point.
call_result call_entry(entry_point entry, int nlhs, const std::vector<value>& inputs, const call_options& options = {});

// Runs one call of the module linked into this program.
call_result call_quivload(int nlhs, const std::vector<value>& inputs, const call_options& options = {});

}  // namespace standin
