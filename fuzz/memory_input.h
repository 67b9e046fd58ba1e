// The fuzzed input as a file that the code under test opens by its name:
// one in-memory file per process (memfd), rewritten for every input and
// named by its /proc entry, so that nothing touches the disk.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "fuzz_check.h"

inline const std::string& memory_input_file(const std::uint8_t* data, std::size_t size) {
  static int fd = -1;
  static std::string name;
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
