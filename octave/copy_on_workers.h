// Copying a large block of memory on several threads. The pages of a block
// just allocated are faulted in, and zeroed, when they are first written,
// and on a virtual machine the host may have to supply each of them too;
// spread over several threads, that costs a fraction of one thread's time.
#pragma once

#include <cstddef>

#include "task_runner.h"

// Below this, the caller's thread copies alone: starting threads would cost
// more than they save.
constexpr std::size_t threaded_copy_from = std::size_t{4} << 20;

// Copies `bytes` bytes from `from` to `to`, which do not overlap: on the
// runner's workers for a large block, on the caller's thread when the
// runner is null or the block small.
void copy_on_workers(void* to, const void* from, std::size_t bytes, const task_runner* runner);
