/*
 * Builds byte_source callback tables over memory, a descriptor or a stdio stream. Each factory
 * picks a read function once, and the table keeps a pointer to the caller's state, which must
 * therefore outlive it. Reads at an offset use pread and change no state, so they may run on
 * several threads. The others go through read_forward, which advances the state's position as
 * bytes arrive and so serves one thread at a time. A failure travels as an errno value beside the
 * bytes read before it.
 */
#include "byte_source.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstring>

#include "file_io.h"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

// --- Memory ------------------------------------------------------------------

source_read read_memory(void* context, std::int64_t offset, unsigned char* into, std::int64_t bytes) {
  const auto& m = *static_cast<const memory_source_state*>(context);
  // Rejecting an offset at or past the end first keeps m.size - offset positive below. With 10
  // bytes held, 5 asked for at offset 8 give 2, and a read at 10 gives 0 without an error.
  if (offset < 0 || bytes <= 0 || offset >= m.size) return {0, 0};
  const std::int64_t n = bytes < m.size - offset ? bytes : m.size - offset;
  std::memcpy(into, m.data + offset, static_cast<std::size_t>(n));
  return {n, 0};
}

std::int64_t memory_size(void* context) { return static_cast<const memory_source_state*>(context)->size; }

// --- Forward-only reading, shared by the descriptor and the stream -----------

constexpr std::int64_t most_per_call = std::int64_t{1} << 30;  // what one read or fread is asked for at most

// Reads `bytes` at `offset` of something that reads on from `position` only,
// reading past a gap before the offset. read_some(into, n) gives what one
// call read, or -1 with errno set.
template <typename ReadSome>
source_read read_forward(std::int64_t& position, std::int64_t offset, unsigned char* into, std::int64_t bytes,
                         ReadSome read_some) {
  // Bytes already passed cannot be had again, so an offset behind the position gives nothing, with
  // no error, just as the end does.
  if (offset < position || bytes <= 0) return {0, 0};
  while (position < offset) {
    // The caller's buffer serves as scratch for the bytes passed.
    const std::int64_t gap = offset - position;
    // A step never exceeds the caller's buffer. From position 100 to offset 250 with room for 60
    // bytes, the steps are 60, 60 and 30; the wanted bytes then overwrite them.
    const std::int64_t step = gap < bytes ? gap : bytes;
    const std::int64_t got = read_some(into, step < most_per_call ? step : most_per_call);
    if (got < 0) return {0, errno};
    if (got == 0) return {0, 0};
    // Counted after each call, so that a failure inside the gap still leaves position where the
    // source stands.
    position += got;
  }
  std::int64_t done = 0;
  while (done < bytes) {
    const std::int64_t want = bytes - done < most_per_call ? bytes - done : most_per_call;
    const std::int64_t got = read_some(into + done, want);
    if (got < 0) return {done, errno};
    if (got == 0) break;
    done += got;
    position += got;
  }
  return {done, 0};
}

// --- Descriptors ---------------------------------------------------------------

#ifndef _WIN32
source_read read_descriptor_at(void* context, std::int64_t offset, unsigned char* into, std::int64_t bytes) {
  const int fd = static_cast<const descriptor_source_state*>(context)->descriptor;
  std::int64_t done = 0;
  while (done < bytes) {
    const std::int64_t want = bytes - done < most_per_call ? bytes - done : most_per_call;
    const ssize_t got = pread(fd, into + done, static_cast<std::size_t>(want), static_cast<off_t>(offset + done));
    if (got > 0) {
      // A short count is not taken for the end; only a read of 0 bytes is.
      done += got;
    } else if (got == 0) {
      break;
    } else if (errno != EINTR) {
      return {done, errno};
    }
  }
  return {done, 0};
}
#endif

std::int64_t read_descriptor_once(int fd, unsigned char* into, std::int64_t n) {
  for (;;) {
#ifdef _WIN32
    // _read returns an int, so the cap keeps the count within what it can report.
    const int got = _read(fd, into, static_cast<unsigned>(n < (1 << 30) ? n : (1 << 30)));
#else
    const ssize_t got = read(fd, into, static_cast<std::size_t>(n));
#endif
    if (got >= 0 || errno != EINTR) return got;
  }
}

source_read read_descriptor_forward(void* context, std::int64_t offset, unsigned char* into, std::int64_t bytes) {
  auto& d = *static_cast<descriptor_source_state*>(context);
  return read_forward(d.position, offset, into, bytes,
                      [&d](unsigned char* at, std::int64_t n) { return read_descriptor_once(d.descriptor, at, n); });
}

std::int64_t descriptor_size(void* context) {
  const auto& d = *static_cast<const descriptor_source_state*>(context);
  if (!d.size_known) return -1;
  return regular_file_size(d.descriptor);
}

bool identify_descriptor(void* context, source_identity& out) {
  const auto& d = *static_cast<const descriptor_source_state*>(context);
  out = identity_of_descriptor(d.descriptor);
  // The identity's size follows the same rule as descriptor_size, so the two never disagree on an
  // unknown size.
  if (!d.size_known) out.size = -1;
  return out.known;
}

// --- The module's stream ---------------------------------------------------------

source_read read_stream(void* context, std::int64_t offset, unsigned char* into, std::int64_t bytes) {
  auto& s = *static_cast<stream_source_state*>(context);
  std::FILE* stream = *s.stream;
  if (stream == nullptr) return {0, EBADF};
  // Where it can, the stream goes straight to the offset; a stream that
  // cannot seek reads on to it.
  if (offset != s.position && seek_to(stream, offset)) s.position = offset;
  // After a successful seek there is no gap left to read. After a failed one, an offset ahead is
  // reached by reading and one behind gives 0 bytes.
  return read_forward(s.position, offset, into, bytes, [stream](unsigned char* at, std::int64_t n) -> std::int64_t {
    const std::size_t got = std::fread(at, 1, static_cast<std::size_t>(n), stream);
    // Bytes read before a failure are handed on first; the error flag is looked at only once a
    // call reads nothing.
    if (got == 0 && std::ferror(stream)) {
      std::clearerr(stream);  // the reason is errno's; a later read may yet succeed
      return -1;
    }
    return static_cast<std::int64_t>(got);
  });
}

std::int64_t stream_size(void* context) {
  const auto& s = *static_cast<const stream_source_state*>(context);
  std::FILE* stream = *s.stream;
  return stream == nullptr || !s.size_known ? -1 : regular_file_size(stream_descriptor(stream));
}

bool identify_stream(void* context, source_identity& out) {
  const auto& s = *static_cast<const stream_source_state*>(context);
  std::FILE* stream = *s.stream;
  if (stream == nullptr) return false;
  out = identity_of_descriptor(stream_descriptor(stream));
  if (!s.size_known) out.size = -1;
  return out.known;
}

#ifndef _WIN32
source_read read_stream_descriptor(void* context, std::int64_t offset, unsigned char* into, std::int64_t bytes) {
  std::FILE* stream = *static_cast<const stream_source_state*>(context)->stream;
  if (stream == nullptr) return {0, EBADF};
  // Made anew for each read, so a reopened stream's new descriptor is used. read_descriptor_at
  // looks only at the descriptor, and the stream state's own position stays untouched.
  descriptor_source_state d{fileno(stream), true, 0};
  return read_descriptor_at(&d, offset, into, bytes);
}
#endif

}  // namespace

byte_source memory_source(memory_source_state& state) {
  // Memory has no identity, so identify is null and must be checked before it is called.
  return {&read_memory, &memory_size, nullptr, &state, true, true};
}

byte_source descriptor_source(descriptor_source_state& state) {
#ifndef _WIN32
  if (reads_at_offsets(state.descriptor))
    return {&read_descriptor_at, &descriptor_size, &identify_descriptor, &state, true, true};
#endif
  return {&read_descriptor_forward, &descriptor_size, &identify_descriptor, &state, false, false};
}

byte_source stream_source(stream_source_state& state) {
  std::FILE* stream = *state.stream;
  // A stream that can tell its position is taken as seekable; a null one is not.
  const bool seekable = stream != nullptr && current_position(stream) >= 0;
  return {&read_stream, &stream_size, &identify_stream, &state, false, seekable};
}

byte_source stream_block_source(stream_source_state& state) {
#ifndef _WIN32
  std::FILE* stream = *state.stream;
  if (stream != nullptr && reads_at_offsets(fileno(stream)))
    return {&read_stream_descriptor, &stream_size, &identify_stream, &state, true, true};
#endif
  return stream_source(state);
}
