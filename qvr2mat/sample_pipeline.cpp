/*
 * Hands windows to one writer thread through a single job slot, guarded by mutex_ and signalled
 * both ways over changed_. The slot holds pointers, not copies, so stream() calls
 * wait_until_written() before it offers another window or reuses a buffer.
 */
#include "sample_pipeline.h"

#include <system_error>

namespace {

// A window is converted on every worker, and so is a last window of an
// eighth of one or more.
constexpr std::int64_t threaded_share = 8;

}  // namespace

// Rounds down to a multiple of 8, at least 8: 1001 becomes 1000. plan_ points to runner_ and
// scratch_, which must therefore be declared before it.
sample_pipeline::sample_pipeline(std::int64_t window_samples, std::size_t threads)
    : window_(window_samples < 8 ? 8 : window_samples / 8 * 8),
      runner_(thread_task_runner(threads)),
      scratch_(new unsigned char[scratch_bytes_for(&runner_)]),
      plan_{scratch_.get(), &runner_, window_ / threaded_share} {}

// A window already handed over is still written, because writer_main() looks at job_ before stop_.
sample_pipeline::~sample_pipeline() {
  if (!writer_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  writer_.join();
}

unsigned char* sample_pipeline::window(int which) {
  // Made at first use, and never zeroed: a small file touches little memory.
  if (!windows_[which]) windows_[which].reset(new unsigned char[static_cast<std::size_t>(window_) * sizeof(double)]);
  return windows_[which].get();
}

void sample_pipeline::write_in_background(const void* values, std::size_t count, mat_precision precision,
                                          mat_writer& out) {
  if (!writer_.joinable() && !no_writer_thread_) {
    try {
      writer_ = std::thread(&sample_pipeline::writer_main, this);
    } catch (const std::system_error&) {
      no_writer_thread_ = true;  // slower, and nothing else lost
    }
  }
  if (no_writer_thread_) {
    // job_ stays false here, so the next wait returns at once.
    out.values(values, count, precision);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    job_values_ = values;
    job_count_ = count;
    job_precision_ = precision;
    job_out_ = &out;
    job_ = true;
  }
  changed_.notify_all();
}

void sample_pipeline::wait_until_written() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return !job_; });
}

void sample_pipeline::writer_main() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (true) {
    changed_.wait(lock, [this] { return job_ || stop_; });
    if (job_) {
      // The write runs unlocked; job_ stays true meanwhile, which keeps stream() from refilling
      // the slot or looking at out.
      lock.unlock();
      job_out_->values(job_values_, job_count_, job_precision_);
      lock.lock();
      job_ = false;
      changed_.notify_all();
      continue;
    }
    if (stop_) return;
  }
}
