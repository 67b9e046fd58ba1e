// What the fuzz targets share: a check that stops the run with a reason.
#pragma once

#include <cstdio>
#include <cstdlib>

// A broken invariant is a finding: say which and abort, so that libFuzzer
// (or the replay driver) keeps the input.
#define FUZZ_REQUIRE(condition, what)                                                    \
  do {                                                                                   \
    if (!(condition)) {                                                                  \
      std::fprintf(stderr, "fuzz check failed: %s (%s:%d)\n", what, __FILE__, __LINE__); \
      std::abort();                                                                      \
    }                                                                                    \
  } while (0)
