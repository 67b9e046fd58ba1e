// The fuzzed input as a file that the code under test opens by its name:
// in-memory files (memfd), one per slot and process, rewritten for every
// input and named by their /proc entries, so that nothing touches the disk.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "fuzz_check.h"

constexpr std::size_t memory_input_slots = 2;  // qvr2mat's target gives two inputs at most

inline const std::string& memory_input_file(const std::uint8_t* data, std::size_t size, std::size_t slot = 0) {
  static int fds[memory_input_slots] = {-1, -1};
  static std::string names[memory_input_slots];
  FUZZ_REQUIRE(slot < memory_input_slots, "an input slot");
  int& fd = fds[slot];
  std::string& name = names[slot];
  if (fd < 0) {
    fd = memfd_create("quivload-fuzz-input", 0);
    FUZZ_REQUIRE(fd >= 0, "memfd_create");
    name = "/proc/self/fd/" + std::to_string(fd);
  }
  FUZZ_REQUIRE(ftruncate(fd, 0) == 0, "truncate the input file");
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = pwrite(fd, data + done, size - done, static_cast<off_t>(done));
    FUZZ_REQUIRE(n > 0, "write the input file");
    done += static_cast<std::size_t>(n);
  }
  return name;
}
