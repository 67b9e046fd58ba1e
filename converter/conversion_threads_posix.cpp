/*
 * Fills the caller's runner and returns its address, never null.
 */
#include "conversion_threads.h"

const task_runner* module_task_runner(task_runner& storage) {
  storage = thread_task_runner();
  return &storage;
}
