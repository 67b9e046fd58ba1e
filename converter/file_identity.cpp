/*
 * Reduces an open stream to its device, file number and size, so that two openings of one name can
 * be compared. Each platform compiles its own pair of functions.
 */
#include "file_identity.h"

#include <sys/stat.h>
#include <sys/types.h>

#ifdef _WIN32
// The C runtime gives no file number on Windows (st_ino is 0): the size
// and the last write time stand in for it.
file_identity identify(std::FILE* stream) {
  struct _stati64 s;
  if (stream == nullptr || _fstati64(_fileno(stream), &s) != 0) return {false, 0, 0, 0};
  return {true, static_cast<std::uint64_t>(s.st_dev), static_cast<std::uint64_t>(s.st_mtime),
          static_cast<std::int64_t>(s.st_size)};
}

bool same_file(const file_identity& before, const file_identity& now, std::int64_t position) {
  // Two unknown identities pass as the same file; one known and one unknown do not.
  if (!before.known || !now.known) return before.known == now.known;
  return before.device == now.device && before.file == now.file && before.size == now.size && now.size >= position;
}
#else
file_identity identify(std::FILE* stream) {
  struct stat s;
  if (stream == nullptr || fstat(fileno(stream), &s) != 0) return {false, 0, 0, 0};
  return {true, static_cast<std::uint64_t>(s.st_dev), static_cast<std::uint64_t>(s.st_ino),
          static_cast<std::int64_t>(s.st_size)};
}

bool same_file(const file_identity& before, const file_identity& now, std::int64_t position) {
  if (!before.known || !now.known) return before.known == now.known;
  // Growth is accepted, and so is a cut that stays past the position: at position 600, a file gone
  // from 1000 to 700 bytes passes, one of 500 fails.
  return before.device == now.device && before.file == now.file && now.size >= position;
}
#endif
