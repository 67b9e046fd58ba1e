#include "block_source.h"

#include "file_io.h"

#ifndef _WIN32
#include <unistd.h>

#include <cerrno>
#endif

namespace {

constexpr std::int64_t skip_chunk = 1 << 16;

// Forward only: a gap before the offset is read past (a stream that cannot
// seek has no other way), a wide one skipped with a seek.
std::int64_t read_through_stream(void* context, std::int64_t offset, unsigned char* into, std::int64_t bytes) {
  auto& s = *static_cast<stream_source_state*>(context);
  if (offset < s.position) return 0;
  if (offset > s.position) {
    if (!seek_to(s.stream, offset)) {
      while (s.position < offset) {
        const std::int64_t step = offset - s.position < skip_chunk ? offset - s.position : skip_chunk;
        const std::size_t got = std::fread(into, 1, static_cast<std::size_t>(bytes < step ? bytes : step), s.stream);
        s.position += static_cast<std::int64_t>(got);
        if (got == 0) return 0;
      }
    }
    s.position = offset;
  }
  const std::size_t got = std::fread(into, 1, static_cast<std::size_t>(bytes), s.stream);
  s.position += static_cast<std::int64_t>(got);
  return static_cast<std::int64_t>(got);
}

#ifndef _WIN32
std::int64_t read_descriptor(void* context, std::int64_t offset, unsigned char* into, std::int64_t bytes) {
  const int fd = fileno(static_cast<stream_source_state*>(context)->stream);
  std::int64_t done = 0;
  while (done < bytes) {
    const ssize_t got =
        pread(fd, into + done, static_cast<std::size_t>(bytes - done), static_cast<off_t>(offset + done));
    if (got > 0) {
      done += got;
    } else if (got == 0 || errno != EINTR) {
      break;
    }
  }
  return done;
}
#endif

}  // namespace

block_source stream_block_source(stream_source_state& state) {
#ifndef _WIN32
  const int fd = fileno(state.stream);
  unsigned char probe;
  // A seekable descriptor answers pread of nothing; a pipe refuses it.
  if (fd >= 0 && pread(fd, &probe, 0, 0) == 0) return {&read_descriptor, &state, true};
#endif
  return {&read_through_stream, &state, false};
}
