// How many workers the thread runner offers: at most 8, and no more than
// the processors this process may run on where its affinity mask is read;
// every processor online in a build that does not read it.
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <cstddef>

#include "task_runner.h"

namespace {

// This build's answer, as the runner was compiled with it.
constexpr bool reads_the_mask = QUIVLOAD_HAVE_SCHED_GETAFFINITY != 0;

std::size_t at_most_8(long n) { return n < 8 ? static_cast<std::size_t>(n) : 8; }

}  // namespace

TEST(ThreadRunner, WorkersFollowTheProcessorsThisProcessMayUse) {
  cpu_set_t all;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  if (CPU_COUNT(&all) < 2 || online < 2) GTEST_SKIP() << "one processor: no mask can hold this process to fewer";

  cpu_set_t one;
  CPU_ZERO(&one);
  for (int c = 0; c < CPU_SETSIZE; ++c) {
    if (CPU_ISSET(c, &all)) {
      CPU_SET(c, &one);
      break;
    }
  }
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  const task_runner held = thread_task_runner();
  ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
  const task_runner free = thread_task_runner();

  if (reads_the_mask) {
    EXPECT_EQ(held.workers, 1u);
    EXPECT_EQ(free.workers, at_most_8(CPU_COUNT(&all)));
  } else {
    EXPECT_EQ(held.workers, at_most_8(online));
    EXPECT_EQ(free.workers, at_most_8(online));
  }
}
