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
#include <fstream>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <octave/oct.h>

namespace {

constexpr std::uintptr_t huge_page = std::uintptr_t{1} << 21;

// The 2 MiB-aligned interior of a block: the only part that can be given
// huge pages.
struct page_range {
  std::uintptr_t first;
  std::uintptr_t last;
};

page_range huge_page_interior(void* block, std::size_t bytes) {
  const auto begin = reinterpret_cast<std::uintptr_t>(block);
  const std::uintptr_t end = begin + bytes;
  return {(begin + huge_page - 1) & ~(huge_page - 1), end & ~(huge_page - 1)};
}

void advise(const page_range& r, int advice) {
  if (r.last > r.first) madvise(reinterpret_cast<void*>(r.first), r.last - r.first, advice);
}

// How a large block gets its pages. Huge pages take one fault per 2 MiB
// instead of one per 4 KiB, which on a large block costs more than writing
// it; but a huge page needs a free 2 MiB block, and a virtual machine that
// reports its free memory to its host gives back exactly such blocks, so
// there the first touch of a huge page mostly waits for the host to back it
// again (several milliseconds each), while small pages come from the
// smaller free fragments, which are never reported. The advice is a hint:
// a kernel without huge pages ignores it.
enum class page_size { huge, small };

// Faulting the pages in before the array is handed back, on threads of
// their own; 0: the conversion's writes fault them in. The benchmark
// compares both; the module leaves it to the conversion, as faulting in
// ahead on other threads was slower, whatever the number of threads.
struct page_plan {
  page_size size;
  unsigned prefault_threads;
};

constexpr std::size_t small_page = 4096;

void prefault_range(char* begin, char* end) {
  if (begin >= end) return;
  // The block's first page may begin before it; it is the allocator's, and
  // faulting it in changes nothing there.
  const auto first = reinterpret_cast<std::uintptr_t>(begin) & ~(std::uintptr_t{small_page} - 1);
  char* const from = reinterpret_cast<char*>(first);
  if (madvise(from, static_cast<std::size_t>(end - from), MADV_POPULATE_WRITE) == 0) return;
  // A kernel before 5.14: one write to each page does the same. The
  // elements are unset, so what is written does not matter.
  for (char* p = begin; p < end; p += small_page) *static_cast<volatile char*>(p) = 0;
}

// One run of whole huge pages per thread, so that no two threads fault the
// same one: threads taking turns at neighbouring pieces were slower still.
void prefault(void* block, std::size_t bytes, unsigned threads) {
  char* const begin = static_cast<char*>(block);
  char* const end = begin + bytes;
  const std::uintptr_t base = reinterpret_cast<std::uintptr_t>(block) & ~(huge_page - 1);
  const std::size_t pieces = (reinterpret_cast<std::uintptr_t>(end) - base + huge_page - 1) / huge_page;
  const std::size_t per_thread = (pieces + threads - 1) / threads;
  const auto run = [&](std::size_t t) {
    const std::uintptr_t from = base + t * per_thread * huge_page;
    const std::uintptr_t to = from + per_thread * huge_page;
    const auto clamp = [&](std::uintptr_t p) {
      return p < reinterpret_cast<std::uintptr_t>(begin) ? begin
             : p < reinterpret_cast<std::uintptr_t>(end) ? reinterpret_cast<char*>(p)
                                                         : end;
    };
    prefault_range(clamp(from), clamp(to));
  };
  std::vector<std::thread> started;
  std::size_t t = 1;
  for (; t < threads; ++t) {
    try {
      started.emplace_back(run, t);
    } catch (const std::system_error&) {
      break;
    }
  }
  run(0);
  for (; t < threads; ++t) run(t);  // the runs no thread could be started for
  for (std::thread& s : started) s.join();
}

void prepare_pages(void* block, std::size_t bytes, const page_plan& plan) {
  advise(huge_page_interior(block, bytes), plan.size == page_size::huge ? MADV_HUGEPAGE : MADV_NOHUGEPAGE);
  if (plan.prefault_threads > 0) prefault(block, bytes, plan.prefault_threads);
}

// Whether this machine reports its free memory to a host. The kernel shows
// the order of the blocks it reports once a device (a virtual machine's
// balloon) has asked for them, and -1 until then; a kernel without free page
// reporting has no such file. Read once per process. (An older kernel that
// shows an order before any device asks makes a desktop take small pages:
// slower than huge ones there, never wrong.)
bool reports_free_pages() {
  std::ifstream file("/sys/module/page_reporting/parameters/page_reporting_order");
  std::int64_t order = -1;
  return static_cast<bool>(file >> order) && order >= 0 && order < 64;
}

constexpr std::size_t worth_huge_pages = std::size_t{4} << 20;

// The module's own way for a large block: huge pages, unless the machine
// takes freed memory back, where small pages came out several times faster
// on average (bench/RESULTS.md).
page_plan module_plan() {
  static const page_plan plan{reports_free_pages() ? page_size::small : page_size::huge, 0};
  return plan;
}

// A way the benchmark set for this process instead, if any.
std::optional<page_plan>& bench_plan() {
  static std::optional<page_plan> plan;
  return plan;
}

page_plan current_plan() { return bench_plan().value_or(module_plan()); }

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
  if (bytes >= worth_huge_pages) prepare_pages(data, bytes, current_plan());
  return Array<T>(data, dims);
}

// __quivload_array__ ("__pages__", SIZE, THREADS) makes the later large
// blocks of this process get pages of SIZE ("huge" or "small"), faulted in
// on THREADS threads before they are handed back (0: by their first
// writes), so that the benchmark can compare ways within one process;
// __quivload_array__ ("__pages__", "default") goes back to the module's own.
void set_page_plan(const octave_value_list& args) {
  const std::string size = args.length() > 1 && args(1).is_string() ? args(1).string_value() : "";
  if (size == "default" && args.length() == 2) {
    bench_plan().reset();
    return;
  }
  if (args.length() != 3 || (size != "huge" && size != "small"))
    error("__quivload_array__: \"__pages__\" takes \"huge\" or \"small\" and a thread count, or \"default\"");
  const double threads = args(2).xdouble_value("__quivload_array__: the thread count must be a number");
  if (!(threads >= 0 && threads <= 256 && threads == std::floor(threads)))
    error("__quivload_array__: the thread count must be a whole number from 0 to 256");
  bench_plan() = page_plan{size == "huge" ? page_size::huge : page_size::small, static_cast<unsigned>(threads)};
}

}  // namespace

DEFUN_DLD(__quivload_array__, args, ,
          "-*- texinfo -*-\n@deftypefn {} {@var{x} =} __quivload_array__ (@var{rows}, @var{columns}, @var{pages}, "
          "@var{class})\n"
          "Undocumented internal function of quivload.\n@end deftypefn") {
  int nargs = args.length();
  if (nargs > 0 && args(0).is_string() && args(0).string_value() == "__pages__") {
    set_page_plan(args);
    return ovl();
  }
  const bool text = nargs > 0 && args(nargs - 1).is_string();
  if (text) {
    if (args(nargs - 1).string_value() != "char") error("__quivload_array__: the class must be \"char\"");
    --nargs;
  }
  if (nargs != 2 && nargs != 3) print_usage();

  dim_vector dims = nargs == 2 ? dim_vector(size_argument(args(0)), size_argument(args(1)))
                               : dim_vector(size_argument(args(0)), size_argument(args(1)), size_argument(args(2)));
  dims.chop_trailing_singletons();
  if (text) return ovl(octave_value(charNDArray(unset_array<char>(dims)), '\''));
  return ovl(NDArray(unset_array<double>(dims)));
}
