#include "file_io.h"

#include "le_bytes.h"

#ifdef __GLIBC__
#include <stdio_ext.h>
#endif

namespace {

#ifdef _WIN32
using file_offset = long long;
int seek(std::FILE* f, file_offset off, int whence) { return _fseeki64(f, off, whence); }
file_offset tell(std::FILE* f) { return _ftelli64(f); }
#else
using file_offset = off_t;
static_assert(sizeof(off_t) == 8, "build with 64-bit file offsets (_FILE_OFFSET_BITS=64)");
int seek(std::FILE* f, file_offset off, int whence) { return fseeko(f, off, whence); }
file_offset tell(std::FILE* f) { return ftello(f); }
#endif

template <std::size_t N>
bool read_exact(std::FILE* file, unsigned char (&bytes)[N]) {
  return std::fread(bytes, 1, N, file) == N;
}

}  // namespace

void prepare_for_scanning(std::FILE* file, char* buffer, std::size_t size) {
  if (buffer != nullptr) std::setvbuf(file, buffer, _IOFBF, size);
#ifdef __GLIBC__
  // Every read otherwise takes the stream's lock, which costs more than
  // reading the few bytes of a header field.
  __fsetlocking(file, FSETLOCKING_BYCALLER);
#endif
}

buffered_bytes peek_buffered(std::FILE* file) {
#ifdef __GLIBC__
  // The fields getc_unlocked reads from; a stream that has read nothing yet
  // has no buffer and shows none.
  const auto* at = reinterpret_cast<const unsigned char*>(file->_IO_read_ptr);
  const auto* end = reinterpret_cast<const unsigned char*>(file->_IO_read_end);
  if (at != nullptr && end > at) return {at, static_cast<std::size_t>(end - at)};
#else
  (void)file;
#endif
  return {nullptr, 0};
}

void consume_buffered(std::FILE* file, std::size_t n) {
#ifdef __GLIBC__
  file->_IO_read_ptr += n;
#else
  (void)file;
  (void)n;
#endif
}

bool read_le_i32(std::FILE* file, std::int32_t& out) {
  unsigned char b[4];
  if (!read_exact(file, b)) return false;
  out = load_le_i32(b);
  return true;
}

bool read_le_f32(std::FILE* file, float& out) {
  unsigned char b[4];
  if (!read_exact(file, b)) return false;
  out = load_le_f32(b);
  return true;
}

bool read_text_bytes(std::FILE* file, char* field, std::size_t count) {
  const std::size_t got = count == 0 ? 0 : std::fread(field, 1, count, file);
  field[got] = '\0';
  return got == count;
}

void skip_forward(std::FILE* file, std::int64_t bytes) {
  if (bytes <= 0) return;
  // A block already in the buffer, as small cases' blocks are, is passed
  // without copying it out.
  const buffered_bytes held = peek_buffered(file);
  if (static_cast<std::uint64_t>(bytes) <= held.size) {
    consume_buffered(file, static_cast<std::size_t>(bytes));
    return;
  }
  // A seek costs a system call even when the bytes are already buffered; a
  // short distance is read past instead. A block cut short by the end of the
  // file then ends the headers at the next read, as a seek past it does.
  constexpr std::int64_t short_distance = 4096;
  if (bytes <= short_distance) {
    unsigned char passed[short_distance];
    // A short count means the file ended: the next header read sees that.
    const std::size_t got = std::fread(passed, 1, static_cast<std::size_t>(bytes), file);
    (void)got;
    return;
  }
  if (seek(file, static_cast<file_offset>(bytes), SEEK_CUR) == 0) return;
  // A stream that cannot seek that far lands at its end, which is where such
  // a block would end anyway; one that cannot seek at all (a pipe) is read
  // past, so that the next header is read where it stands and not from
  // inside the block.
  if (seek(file, 0, SEEK_END) == 0) return;
  unsigned char passed[short_distance];
  while (bytes > 0) {
    const std::size_t step = static_cast<std::size_t>(bytes < short_distance ? bytes : short_distance);
    const std::size_t got = std::fread(passed, 1, step, file);
    if (got < step) return;  // the stream ended: the next header read sees that
    bytes -= static_cast<std::int64_t>(got);
  }
}

std::int64_t remaining_bytes(std::FILE* file) {
  const file_offset here = tell(file);
  if (here < 0 || seek(file, 0, SEEK_END) != 0) return -1;
  const file_offset end = tell(file);
  seek(file, here, SEEK_SET);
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
