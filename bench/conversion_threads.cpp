// Where threads start to pay: one case of N 16-bit samples, its block in the
// page cache, converted into a fresh array (allocated for each conversion,
// its pages not yet touched, as Octave's output is) on the caller's thread
// alone, on every worker the runner has, and as the module plans it (one
// thread below default_threaded_from samples, every worker from there). The three take turns
// in blocks of calls, so that none runs just after another's threads more
// often than the rest (memory the threads wrote last is slower to write for
// the next one).
//
//   conversion_threads DIR [REPS]
//
// Writes DIR/conversion_threads.raw (20 MB) and removes it at the end.
// Prints one line per size: medians in microseconds and the ratios to one
// thread.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "case_data.h"
#include "qvr_details.h"

namespace {

constexpr std::int64_t most_samples = 10'000'000;

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Microseconds to allocate, convert and release.
double convert_once(const qvr_details& d, const byte_source& source, const conversion_plan& plan) {
  std::allocator<double> allocator;
  const auto n = static_cast<std::size_t>(d.length);
  const auto t0 = std::chrono::steady_clock::now();
  double* out = allocator.allocate(n);
  const case_read_result r = read_qvr_case(d, source, 0, -1, out, plan);
  const double sink = out[n / 2];
  allocator.deallocate(out, n);
  const auto t1 = std::chrono::steady_clock::now();
  if (r.short_read() || sink > 1e9) std::exit(1);
  return std::chrono::duration<double, std::micro>(t1 - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: conversion_threads DIR [REPS]\n");
    return 2;
  }
  const std::string path = std::string(argv[1]) + "/conversion_threads.raw";
  const int reps = argc > 2 ? std::max(3, std::atoi(argv[2])) : 21;
  {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return 1;
    std::vector<unsigned char> block(static_cast<std::size_t>(2 * most_samples));
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<unsigned char>(i * 7 + i / 3);
    std::fwrite(block.data(), 1, block.size(), f);
    std::fclose(f);
  }
  std::FILE* f = std::fopen(path.c_str(), "rb");
  stream_source_state state{&f, 0, true};
  const byte_source source = stream_block_source(state);
  const task_runner runner = thread_task_runner();
  std::vector<unsigned char> scratch(scratch_bytes_for(&runner));
  const conversion_plan one{scratch.data(), nullptr, default_threaded_from};
  const conversion_plan all{scratch.data(), &runner, 1};
  const conversion_plan module{scratch.data(), &runner, default_threaded_from};

  std::printf("workers=%zu default_threaded_from=%lld reps=%d\n", runner.workers,
              static_cast<long long>(default_threaded_from), reps);
  std::printf("%10s %12s %12s %12s %10s %10s\n", "samples", "1 thread us", "all us", "module us", "all/1", "module/1");
  for (std::int64_t n : {10'000, 30'000, 100'000, 300'000, 1'000'000, 1'500'000, 2'000'000, 3'000'000, 10'000'000}) {
    qvr_details d{};
    d.version = 2;
    d.ndim = 2;
    d.nrlzns = 1;
    d.nchan = 1;
    d.length = static_cast<std::int32_t>(n);
    d.format = 2;
    const int times = n >= 3'000'000 ? reps : reps * 5;
    std::vector<double> a, b, c;
    const conversion_plan* plans[3] = {&one, &all, &module};
    std::vector<double>* results[3] = {&a, &b, &c};
    constexpr int blocks = 3;
    for (int block = 0; block < blocks; ++block) {
      for (int k = 0; k < 3; ++k) {
        convert_once(d, source, *plans[k]);  // the first after another plan's block is not counted
        for (int r = 0; r < times / blocks + 1; ++r) results[k]->push_back(convert_once(d, source, *plans[k]));
      }
    }
    const double ma = median(a), mb = median(b), mc = median(c);
    std::printf("%10lld %12.1f %12.1f %12.1f %10.3f %10.3f\n", static_cast<long long>(n), ma, mb, mc, mb / ma, mc / ma);
  }
  std::fclose(f);
  std::remove(path.c_str());
  return 0;
}
