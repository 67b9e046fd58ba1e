// A case's samples converted window after window and written as they come.
// Writing a window overlaps converting the next: a writer thread, a stage of
// the pipeline of its own, writes one buffer while the file's index reads
// and converts into the other (on the core's task runner for large
// windows). Memory stays at two windows whatever the case's size.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "case_data.h"
#include "mat_types.h"
#include "mat_writer.h"
#include "task_runner.h"

// Samples per window: 1 Mi, 8 MiB of doubles (and as many bytes of other
// types).
constexpr std::int64_t default_window_samples = std::int64_t{1} << 20;

class sample_pipeline {
 public:
  // A read adds a worker for each eighth of a window, so that a full window
  // keeps eight busy. A window holds whole bytes of BITMAP bits:
  // a multiple of 8 samples.
  // threads: the conversion's workers, 0 for the core's default.
  explicit sample_pipeline(std::int64_t window_samples = default_window_samples, std::size_t threads = 0);
  ~sample_pipeline();
  sample_pipeline(const sample_pipeline&) = delete;
  sample_pipeline& operator=(const sample_pipeline&) = delete;

  // What the conversion of a case uses: the threads and their scratch.
  const conversion_plan& plan() const { return plan_; }

  // Writes `samples` values of T to out, stopping at the first failed
  // write: fill(first, count, T* window) gives the values from `first` on,
  // window after window in order, or false where they cannot be had (the
  // stream then stops, with out incomplete). after_window(samples done so
  // far) follows each window. std::bad_alloc when the windows cannot be
  // had; nothing is then being written. False where fill refused.
  template <typename T, typename Fill, typename Progress>
  bool stream(Fill fill, std::int64_t samples, mat_writer& out, Progress after_window);

 private:
  // Window `which`, room for window_ values of any type up to a double's size.
  unsigned char* window(int which);
  void write_in_background(const void* values, std::size_t count, mat_precision precision, mat_writer& out);
  void wait_until_written();
  void writer_main();

  // However stream() is left, the writer is done with the windows.
  struct written_on_leaving {
    sample_pipeline& pipeline;
    ~written_on_leaving() { pipeline.wait_until_written(); }
  };

  std::int64_t window_;
  task_runner runner_;
  std::unique_ptr<unsigned char[]> scratch_;
  conversion_plan plan_;
  std::unique_ptr<unsigned char[]> windows_[2];

  std::mutex mutex_;
  std::condition_variable changed_;
  std::thread writer_;
  bool no_writer_thread_ = false;  // none could be started: windows are written in turn
  bool job_ = false;               // a window waits to be written, or is being written
  bool stop_ = false;
  const void* job_values_ = nullptr;
  std::size_t job_count_ = 0;
  mat_precision job_precision_ = mat_precision::float64;
  mat_writer* job_out_ = nullptr;
};

template <typename T, typename Fill, typename Progress>
bool sample_pipeline::stream(Fill fill, std::int64_t samples, mat_writer& out, Progress after_window) {
  constexpr mat_precision precision = mat_precision_of<T>();
  // A window's bytes are the same for every type: smaller values, more of
  // them to a window, and fewer windows to start the threads for.
  const std::int64_t per_window = window_ * static_cast<std::int64_t>(sizeof(double) / sizeof(T));
  // A case of one window gains nothing from a second thread.
  if (samples <= per_window) {
    T* w = reinterpret_cast<T*>(window(0));
    if (!fill(0, samples, w)) return false;
    out.values(w, static_cast<std::size_t>(samples), precision);
    after_window(samples);
    return true;
  }
  // Both windows before the writer has one, so that a refused allocation
  // never leaves it writing.
  T* const windows[2] = {reinterpret_cast<T*>(window(0)), reinterpret_cast<T*>(window(1))};
  const written_on_leaving guard{*this};
  int which = 0;
  for (std::int64_t first = 0; first < samples; first += per_window) {
    const std::int64_t n = samples - first < per_window ? samples - first : per_window;
    // While the other window is being written.
    if (!fill(first, n, windows[which])) return false;
    wait_until_written();
    if (!out.ok()) return true;
    write_in_background(windows[which], static_cast<std::size_t>(n), precision, out);
    after_window(first + n);
    which = 1 - which;
  }
  return true;
}
