/*
 * Keeps a window of a source in the caller's buffer and moves a position through it. ensure()
 * refills the window when it holds too little, and skip() drops it when the target lies beyond it.
 * Throughout, position_ equals buffer_start_ + at_, which the forward view relies on to find held
 * bytes by source offset.
 */
#include "scan_reader.h"

#include <cstring>

#include "case_sizes.h"

scan_reader::scan_reader(const byte_source& source, unsigned char* buffer, std::size_t capacity, std::int64_t start)
    : source_(source),
      // The view has no identity of its own: the source's is asked of it.
      forward_{&read_forward_view, &size_of_view, nullptr, this, false, false},
      buffer_(buffer),
      capacity_(capacity),
      buffer_start_(start),
      position_(start) {}

held_bytes scan_reader::ensure(std::size_t n) {
  // Once the source has ended or failed, no further read is tried.
  if (held_ - at_ >= n || ended_ || error_ != 0) return {buffer_ + at_, held_ - at_};
  // What is left goes to the front, and the rest of the buffer is filled
  // from the source at once: the next headers are in it too.
  std::memmove(buffer_, buffer_ + at_, held_ - at_);
  // Pointers from an earlier ensure() no longer match their bytes after this move.
  held_ -= at_;
  buffer_start_ += static_cast<std::int64_t>(at_);
  at_ = 0;
  while (held_ < n) {
    const std::size_t want = capacity_ - held_;
    const source_read got = read_source(source_, buffer_start_ + static_cast<std::int64_t>(held_), buffer_ + held_,
                                        static_cast<std::int64_t>(want));
    // Counted before the error is looked at, so bytes that came with a failure are still returned.
    held_ += static_cast<std::size_t>(got.bytes);
    if (got.error != 0) {
      error_ = got.error;
      break;
    }
    if (static_cast<std::size_t>(got.bytes) < want) {
      ended_ = true;
      break;
    }
  }
  return {buffer_, held_};
}

void scan_reader::skip(std::int64_t bytes) {
  if (bytes <= 0) return;
  if (static_cast<std::uint64_t>(bytes) <= held_ - at_) {
    consume(static_cast<std::size_t>(bytes));
    return;
  }
  // Compared by subtraction so that the sum cannot overflow.
  position_ = bytes > saturated_size - position_ ? saturated_size : position_ + bytes;
  held_ = 0;
  at_ = 0;
  buffer_start_ = position_;
}

source_read scan_reader::read_forward_view(void* context, std::int64_t offset, unsigned char* into,
                                           std::int64_t bytes) {
  const auto& r = *static_cast<const scan_reader*>(context);
  std::int64_t done = 0;
  const std::int64_t held_end = r.buffer_start_ + static_cast<std::int64_t>(r.held_);
  // With 200 bytes held from 1000, a read of 100 at 1150 copies 50 and takes 50 from 1200.
  if (offset >= r.buffer_start_ && offset < held_end && bytes > 0) {
    done = bytes < held_end - offset ? bytes : held_end - offset;
    std::memcpy(into, r.buffer_ + (offset - r.buffer_start_), static_cast<std::size_t>(done));
    if (done == bytes) return {done, 0};
  }
  const source_read rest = read_source(r.source_, offset + done, into + done, bytes - done);
  return {done + rest.bytes, rest.error};
}

// View offsets are the source's own, so its size is too.
std::int64_t scan_reader::size_of_view(void* context) {
  return source_size(static_cast<const scan_reader*>(context)->source_);
}
