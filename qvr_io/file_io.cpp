/*
 * Puts each platform's 64-bit seek, tell and stat calls under one set of names, so that most
 * functions below read the same on both. Stream positions go through seek and tell; size and
 * identity come from a stat record taken afresh on each call. Nothing is kept between calls, and
 * failure is told by the returned value.
 */
#include "file_io.h"

#include <sys/stat.h>
#include <sys/types.h>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32
using file_offset = long long;
int seek(std::FILE* f, file_offset off, int whence) { return _fseeki64(f, off, whence); }
file_offset tell(std::FILE* f) { return _ftelli64(f); }
using stat_record = struct _stati64;
int stat_of(int fd, stat_record& s) { return _fstati64(fd, &s); }
bool regular(const stat_record& s) { return (s.st_mode & _S_IFMT) == _S_IFREG; }
#else
using file_offset = off_t;
static_assert(sizeof(off_t) == 8, "build with 64-bit file offsets (_FILE_OFFSET_BITS=64)");
int seek(std::FILE* f, file_offset off, int whence) { return fseeko(f, off, whence); }
file_offset tell(std::FILE* f) { return ftello(f); }
using stat_record = struct stat;
int stat_of(int fd, stat_record& s) { return fstat(fd, &s); }
bool regular(const stat_record& s) { return S_ISREG(s.st_mode); }
#endif

// Windows gives whole seconds here; elsewhere 5 s and 20 ns become 5'000'000'020.
std::int64_t modified_ns(const stat_record& s) {
#if defined(_WIN32)
  return static_cast<std::int64_t>(s.st_mtime) * 1'000'000'000;
#elif defined(__APPLE__)
  return static_cast<std::int64_t>(s.st_mtimespec.tv_sec) * 1'000'000'000 + s.st_mtimespec.tv_nsec;
#else
  return static_cast<std::int64_t>(s.st_mtim.tv_sec) * 1'000'000'000 + s.st_mtim.tv_nsec;
#endif
}

}  // namespace

std::int64_t remaining_bytes(std::FILE* file) {
  const file_offset here = tell(file);
  if (here < 0 || seek(file, 0, SEEK_END) != 0) return -1;
  const file_offset end = tell(file);
  // Finding the end moved the stream, so the caller's position is put back before returning.
  seek(file, here, SEEK_SET);
  // A stream may stand past the end: at 120 in a file of 100 bytes this gives 0, as a negative
  // difference could be taken for the -1 of "cannot tell".
  if (end < here) return 0;
  return static_cast<std::int64_t>(end - here);
}

std::int64_t current_position(std::FILE* file) {
  const file_offset here = tell(file);
  return here < 0 ? -1 : static_cast<std::int64_t>(here);
}

bool seek_to(std::FILE* file, std::int64_t position) {
  return seek(file, static_cast<file_offset>(position), SEEK_SET) == 0;
}

int stream_descriptor(std::FILE* file) {
#ifdef _WIN32
  return _fileno(file);
#else
  return fileno(file);
#endif
}

std::int64_t regular_file_size(int descriptor) {
  stat_record s{};
  if (descriptor < 0 || stat_of(descriptor, s) != 0 || !regular(s)) return -1;
  return static_cast<std::int64_t>(s.st_size);
}

bool reads_at_offsets(int descriptor) {
#ifdef _WIN32
  (void)descriptor;
  return false;
#else
  // A seekable descriptor answers pread of nothing; a pipe refuses it.
  unsigned char probe;
  return descriptor >= 0 && pread(descriptor, &probe, 0, 0) == 0;
#endif
}

source_identity identity_of_descriptor(int descriptor) {
  stat_record s{};
  // In same_file, two unknown identities match each other, but an unknown one never matches a
  // known one.
  if (descriptor < 0 || stat_of(descriptor, s) != 0) return {false, false, 0, 0, -1, 0};
#ifdef _WIN32
  // The C runtime gives no file number on Windows (st_ino is 0).
  constexpr bool has_number = false;
#else
  constexpr bool has_number = true;
#endif
  // With a size of -1 on both sides and a file number, same_file ignores the modification time.
  return {true,
          has_number,
          static_cast<std::uint64_t>(s.st_dev),
          has_number ? static_cast<std::uint64_t>(s.st_ino) : 0,
          regular(s) ? static_cast<std::int64_t>(s.st_size) : -1,
          modified_ns(s)};
}
