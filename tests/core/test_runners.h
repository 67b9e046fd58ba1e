// Runners that split the work the way threads might: the caller's thread
// alone, the real threads, one that takes the tasks last first, and one
// whose threads never started.
#pragma once

#include <cstddef>
#include <vector>

#include "task_runner.h"

inline void run_last_first(std::size_t tasks, std::size_t workers, task_function task, void* context) {
  for (std::size_t i = tasks; i-- > 0;) task(context, i, i % workers);
}
inline void run_without_threads(std::size_t tasks, std::size_t, task_function task, void* context) {
  for (std::size_t i = 0; i < tasks; ++i) task(context, i, 0);
}

struct plan_kind {
  const char* name;
  task_runner runner;
  bool use_runner;
};

inline std::vector<plan_kind> plans() {
  return {{"one thread", {}, false},
          {"threads", thread_task_runner(), true},
          {"last first", {&run_last_first, 5}, true},
          {"no thread started", {&run_without_threads, 8}, true}};
}
