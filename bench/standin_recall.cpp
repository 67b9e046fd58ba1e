// A recall through the stand-in host, timed as a caller of the host sees it:
// the whole call, from the inputs to the outputs handed back.
//
//   standin_recall FILE CASE REPS
//
// Prints the median time of REPS calls and the sum of output 1's elements.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "standin_host.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: standin_recall FILE CASE REPS\n");
    return 2;
  }
  const std::vector<standin::value> inputs = {standin::value::make_text(argv[1]),
                                              standin::value::make_scalar(std::atof(argv[2]))};
  const int reps = std::max(1, std::atoi(argv[3]));
  standin::call_options options;
  options.capture_standard_output = false;
  options.allocation_limit = std::size_t{1} << 36;

  std::vector<double> times;
  double checksum = 0.0;
  for (int r = 0; r < reps; ++r) {
    const auto t0 = std::chrono::steady_clock::now();
    standin::call_result result = standin::call_quivload(1, inputs, options);
    const auto t1 = std::chrono::steady_clock::now();
    if (!result.ok()) {
      std::fprintf(stderr, "standin_recall: %s\n", result.error->c_str());
      return 1;
    }
    times.push_back(std::chrono::duration<double>(t1 - t0).count());
    checksum = 0.0;
    for (double v : result.out(0).real) checksum += v;
  }
  std::sort(times.begin(), times.end());
  std::printf("median_seconds=%.6f\nchecksum=%.17g\n", times[times.size() / 2], checksum);
  return 0;
}
