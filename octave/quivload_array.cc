// __quivload_array__ (rows, columns [, pages]): a real double array of those
// sizes whose elements are NOT set. Octave's own array functions zero every
// element they make, a full pass over memory that a recall then overwrites;
// the module asks for its output here instead and writes every element
// itself. Internal to quivload: users have no reason to call it.
#include <sys/mman.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>

#include <octave/oct.h>

namespace {

// Transparent huge pages make the first touch of a large array cheap: one
// fault per 2 MiB instead of per 4 KiB. Only the 2 MiB-aligned interior of
// the block can be given to them.
constexpr std::uintptr_t huge_page = std::uintptr_t{1} << 21;

void advise_huge_pages(double* data, octave_idx_type count) {
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t end = begin + static_cast<std::uintptr_t>(count) * sizeof(double);
  const std::uintptr_t first = (begin + huge_page - 1) & ~(huge_page - 1);
  const std::uintptr_t last = end & ~(huge_page - 1);
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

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

}  // namespace

DEFUN_DLD(__quivload_array__, args, ,
          "-*- texinfo -*-\n@deftypefn {} {@var{x} =} __quivload_array__ (@var{rows}, @var{columns}, @var{pages})\n"
          "Undocumented internal function of quivload.\n@end deftypefn")
{
  const int nargs = args.length();
  if (nargs != 2 && nargs != 3) print_usage();

  dim_vector dims = nargs == 2 ? dim_vector(size_argument(args(0)), size_argument(args(1)))
                               : dim_vector(size_argument(args(0)), size_argument(args(1)),
                                            size_argument(args(2)));
  dims.chop_trailing_singletons();
  const octave_idx_type count = dims.safe_numel();
  if (count == 0) return ovl(NDArray(dims));

  // Array<double> frees its data with std::allocator<double>, so the block
  // comes from the same allocator; allocate() leaves the doubles unset.
  std::allocator<double> allocator;
  double* data = allocator.allocate(static_cast<std::size_t>(count));
  if (count * static_cast<octave_idx_type>(sizeof(double)) >= static_cast<octave_idx_type>(2 * huge_page))
    advise_huge_pages(data, count);
  return ovl(NDArray(Array<double>(data, dims)));
}
