// __quivload_array__ (rows, columns [, pages] [, "char"]): a real double
// array of those sizes, or a char array with "char", whose elements are NOT
// set. Octave's own array functions zero every element they make, a full
// pass over memory that a recall then overwrites, and Octave copies an
// array a MEX module made itself when it takes it as an output; the module
// asks for its large outputs here instead and writes every element itself.
// Internal to quivload: users have no reason to call it.
#include <sys/mman.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>

#include <octave/oct.h>

namespace {

// Transparent huge pages for a large block that is about to be written for
// the first time: one fault per 2 MiB instead of one per 4 KiB, which on a
// large block costs more than writing it. Only the 2 MiB-aligned interior
// of the block can be given to them; the advice is a hint, and a kernel
// without them ignores it.
void advise_huge_pages(void* block, std::size_t bytes) {
  constexpr std::uintptr_t huge_page = std::uintptr_t{1} << 21;
  const auto begin = reinterpret_cast<std::uintptr_t>(block);
  const std::uintptr_t end = begin + bytes;
  const std::uintptr_t first = (begin + huge_page - 1) & ~(huge_page - 1);
  const std::uintptr_t last = end & ~(huge_page - 1);
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

constexpr std::size_t worth_huge_pages = std::size_t{4} << 20;

// The largest index type value rounds up to a power of two as a double;
// anything below it converts to the index type exactly.
constexpr double index_limit = static_cast<double>(std::numeric_limits<octave_idx_type>::max());

octave_idx_type size_argument(const octave_value& arg) {
  const double v = arg.xdouble_value("__quivload_array__: sizes must be numbers");
  // Range first: converting a double the index type cannot hold is undefined.
  if (!(v >= 0 && v < index_limit && v == std::floor(v)))
    error("__quivload_array__: sizes must be non-negative integers");
  return static_cast<octave_idx_type>(v);
}

// Array<T> frees its data with std::allocator<T>, so the block comes from
// the same allocator; allocate() leaves the elements unset.
template <typename T>
Array<T> unset_array(const dim_vector& dims) {
  const octave_idx_type count = dims.safe_numel();
  if (count == 0) return Array<T>(dims);
  std::allocator<T> allocator;
  T* data = allocator.allocate(static_cast<std::size_t>(count));
  const std::size_t bytes = static_cast<std::size_t>(count) * sizeof(T);
  if (bytes >= worth_huge_pages) advise_huge_pages(data, bytes);
  return Array<T>(data, dims);
}

}  // namespace

DEFUN_DLD(__quivload_array__, args, ,
          "-*- texinfo -*-\n@deftypefn {} {@var{x} =} __quivload_array__ (@var{rows}, @var{columns}, @var{pages}, @var{class})\n"
          "Undocumented internal function of quivload.\n@end deftypefn")
{
  int nargs = args.length();
  const bool text = nargs > 0 && args(nargs - 1).is_string();
  if (text) {
    if (args(nargs - 1).string_value() != "char") error("__quivload_array__: the class must be \"char\"");
    --nargs;
  }
  if (nargs != 2 && nargs != 3) print_usage();

  dim_vector dims = nargs == 2 ? dim_vector(size_argument(args(0)), size_argument(args(1)))
                               : dim_vector(size_argument(args(0)), size_argument(args(1)),
                                            size_argument(args(2)));
  dims.chop_trailing_singletons();
  if (text) return ovl(octave_value(charNDArray(unset_array<char>(dims)), '\''));
  return ovl(NDArray(unset_array<double>(dims)));
}
