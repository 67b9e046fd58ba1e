// Running independent pieces of work on several threads, for the front ends
// that may use them. The case reader only hands out tasks; whether they run
// on the caller's thread alone or on more is the front end's choice, so
// that a build that must stay single-threaded links no thread code at all.
#pragma once

#include <cstddef>

// task(context, index, worker) for one index; worker < the runner's worker
// count names the thread running it, so that it can use storage of its own.
using task_function = void (*)(void* context, std::size_t index, std::size_t worker);

struct task_runner {
  // Runs every index of [0, tasks) once, on up to `workers` threads (the
  // caller's among them), and returns when all have run. A thread that
  // cannot be started is no failure: the others take its share.
  void (*run)(std::size_t tasks, std::size_t workers, task_function task, void* context);
  std::size_t workers;  // the most threads worth using at once
};

// POSIX threads. By default at most 8 workers, and no more than the
// processors this process may run on (its affinity mask where the system
// has one, the processors online elsewhere); a front end that lets its
// user choose passes the count asked for (at most 64).
task_runner thread_task_runner(std::size_t workers = 0);
