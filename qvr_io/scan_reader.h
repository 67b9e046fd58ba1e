// A walk's window on a source: the bytes from the walk's position on, held
// in one buffer and fetched in large reads, so that a file's thousands of
// small headers cost a few reads of the source, each header parsed in place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "byte_source.h"

// What one read of the source fetches at most: large enough that an index
// of small cases reads few times, small enough to sit in a cache.
constexpr std::size_t scan_buffer_bytes = std::size_t{64} << 10;

struct held_bytes {
  const unsigned char* data;
  std::size_t size;
};

class scan_reader {
 public:
  // Reads `source` from `start` on, through `buffer` (`capacity` bytes,
  // outliving the reader).
  scan_reader(const byte_source& source, unsigned char* buffer, std::size_t capacity, std::int64_t start = 0);
  scan_reader(const scan_reader&) = delete;
  scan_reader& operator=(const scan_reader&) = delete;

  // At least `n` bytes from the position on (n at most the capacity); fewer
  // only where the source ends or a read fails (error() says which).
  held_bytes ensure(std::size_t n);
  // Moves past `n` of the bytes ensure() gave.
  void consume(std::size_t n) {
    at_ += n;
    position_ += static_cast<std::int64_t>(n);
  }
  // Moves past `bytes` more (>= 0): within what is held, or on to where the
  // next read starts; a source that reads forward only reads past them then.
  void skip(std::int64_t bytes);

  std::int64_t position() const { return position_; }
  // The system's reason for the last read that failed, 0 when none did.
  int error() const { return error_; }
  const byte_source& source() const { return source_; }

  // The source's bytes as a reader of a data block sees them: for a source
  // that reads forward only, the bytes already held are served from here and
  // the rest read on from the source; for any other, the source itself.
  // Valid while the reader is.
  const byte_source& block_source() const { return source_.seekable ? source_ : forward_; }

 private:
  static source_read read_forward_view(void* context, std::int64_t offset, unsigned char* into, std::int64_t bytes);
  static std::int64_t size_of_view(void* context);

  byte_source source_;
  byte_source forward_;
  unsigned char* buffer_;
  std::size_t capacity_;
  std::size_t at_ = 0;    // the position's byte in the buffer
  std::size_t held_ = 0;  // bytes of the buffer that hold the source's, from buffer_start_
  std::int64_t buffer_start_;
  std::int64_t position_;
  bool ended_ = false;  // the source gave less than asked, with no failure: it ends at what is held
  int error_ = 0;
};

// A scan buffer of the core's own, for front ends whose memory is not the
// host's.
struct owned_scan_buffer {
  std::unique_ptr<unsigned char[]> bytes{new unsigned char[scan_buffer_bytes]};
  unsigned char* data() const { return bytes.get(); }
  static constexpr std::size_t size() { return scan_buffer_bytes; }
};
