// The threads a build of the module may convert a case, or copy a large
// output, on: none for the platform deliverables, POSIX threads where the
// host allows them.
#pragma once

#include "task_runner.h"

// Null for a build that runs on the caller's thread alone.
const task_runner* module_task_runner(task_runner& storage);
