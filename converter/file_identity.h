// Telling whether a file opened again by its name is still the file that was
// first opened, and has not been cut shorter than where reading resumes.
#pragma once

#include <cstdint>
#include <cstdio>

struct file_identity {
  bool known;  // false: the platform could not say, and nothing is compared
  std::uint64_t device;
  std::uint64_t file;  // inode; the last write time where there is none
  std::int64_t size;
};

file_identity identify(std::FILE* stream);

// Whether `now` is the file `before` was, still holding at least `position`
// bytes. Where the platform gives no file number, the size and the last
// write time must both be unchanged.
bool same_file(const file_identity& before, const file_identity& now, std::int64_t position);
