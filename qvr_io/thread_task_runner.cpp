#include <pthread.h>

#include <atomic>
#include <thread>

#if __has_include(<sched.h>)
#include <sched.h>
#endif

#include "task_runner.h"

// Whether the processors this process may run on can be counted from its
// affinity mask (sched_getaffinity). The CMake build has found out when it
// was configured; a build without that step (mex, the Octave package's
// Makefile) goes by the macro that counts a mask, which the C library
// defines beside the call.
#ifndef QUIVLOAD_HAVE_SCHED_GETAFFINITY
#ifdef CPU_COUNT
#define QUIVLOAD_HAVE_SCHED_GETAFFINITY 1
#else
#define QUIVLOAD_HAVE_SCHED_GETAFFINITY 0
#endif
#endif

namespace {

// Workers unless a front end asks for another count, and the most it may
// ask for.
constexpr std::size_t default_workers = 8;
constexpr std::size_t most_workers = 64;

struct shared_work {
  std::atomic<std::size_t> next{0};
  std::size_t tasks;
  task_function task;
  void* context;
};

struct worker_slot {
  shared_work* work;
  std::size_t worker;
};

// Tasks are taken one at a time from a shared counter, so a worker that
// never started leaves nothing undone.
void take_tasks(shared_work& work, std::size_t worker) {
  for (std::size_t i = work.next.fetch_add(1); i < work.tasks; i = work.next.fetch_add(1))
    work.task(work.context, i, worker);
}

void* worker_main(void* arg) {
  auto* slot = static_cast<worker_slot*>(arg);
  take_tasks(*slot->work, slot->worker);
  return nullptr;
}

void run_on_threads(std::size_t tasks, std::size_t workers, task_function task, void* context) {
  shared_work work;
  work.tasks = tasks;
  work.task = task;
  work.context = context;
  if (workers > most_workers) workers = most_workers;
  if (workers > tasks) workers = tasks;

  pthread_t threads[most_workers];
  worker_slot slots[most_workers];
  std::size_t started = 0;
  for (std::size_t w = 1; w < workers; ++w) {
    slots[started] = {&work, started + 1};
    if (pthread_create(&threads[started], nullptr, &worker_main, &slots[started]) == 0) ++started;
  }
  take_tasks(work, 0);
  for (std::size_t t = 0; t < started; ++t) pthread_join(threads[t], nullptr);
}

#if QUIVLOAD_HAVE_SCHED_GETAFFINITY
std::size_t available_processors() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  const int n = CPU_COUNT(&set);
  return n > 0 ? static_cast<std::size_t>(n) : 1;
}
#else
// Without a mask to read, every processor online counts: a process held to
// fewer then starts more workers than it can run at once, which costs a
// little time and nothing else.
std::size_t available_processors() {
  const unsigned n = std::thread::hardware_concurrency();
  return n > 0 ? n : 1;
}
#endif

}  // namespace

task_runner thread_task_runner(std::size_t workers) {
  if (workers == 0) {
    const std::size_t cpus = available_processors();
    return {&run_on_threads, cpus < default_workers ? cpus : default_workers};
  }
  return {&run_on_threads, workers < most_workers ? workers : most_workers};
}
