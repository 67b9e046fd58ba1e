/*
 * Lets a stream that can only go forward serve as a source read by offset. The source carries this
 * object as its context, so it works only while the object stays in place.
 */
#include "forward_stream.h"

#include <cerrno>

namespace {

constexpr std::size_t most_per_read = std::size_t{1} << 20;

}  // namespace

forward_stream::forward_stream(std::FILE* stream)
    : stream_(stream), source_{&forward_stream::read_at, nullptr, nullptr, this, false, true} {}

source_read forward_stream::read_at(void* context, std::int64_t offset, unsigned char* into, std::int64_t bytes) {
  auto& self = *static_cast<forward_stream*>(context);
  if (offset < self.position_) return {0, ESPIPE};
  std::int64_t done = 0;
  // A gap before the offset is read into the caller's buffer and dropped.
  while (self.position_ < offset || done < bytes) {
    const bool passing = self.position_ < offset;
    // With the stream at 100 and 100 bytes wanted at 350, the gap goes in reads of 100, 100 and
    // 50, so a gap never overruns the caller's buffer.
    const std::int64_t want =
        passing ? (offset - self.position_ < bytes ? offset - self.position_ : bytes) : bytes - done;
    const std::size_t n =
        static_cast<std::size_t>(want) < most_per_read ? static_cast<std::size_t>(want) : most_per_read;
    // Cleared so that an error left by an earlier call is not reported for this read; a short read
    // without ferror is the end of the stream and gives 0.
    errno = 0;
    const std::size_t got = std::fread(passing ? into : into + done, 1, n, self.stream_);
    self.position_ += static_cast<std::int64_t>(got);
    if (!passing) done += static_cast<std::int64_t>(got);
    if (got < n) {
      const int error = std::ferror(self.stream_) ? (errno != 0 ? errno : EIO) : 0;
      return {done, error};
    }
  }
  return {done, 0};
}
