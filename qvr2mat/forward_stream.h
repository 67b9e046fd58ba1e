// Standard input read once, forward, for a listing: an index needs every
// header and none of the samples, so the stream is walked as it comes and
// no copy of it is kept. Offsets count from where the stream stood.
#pragma once

#include <cstdint>
#include <cstdio>

#include "byte_source.h"

class forward_stream {
 public:
  explicit forward_stream(std::FILE* stream);
  forward_stream(const forward_stream&) = delete;
  forward_stream& operator=(const forward_stream&) = delete;

  // The bytes of the stream as an index walks them: each read at or after
  // where the last one ended, a gap read past. It gives itself out as a
  // source that reads at an offset, which an index needs of its source;
  // what would read behind where the stream stands (a read of samples,
  // which a listing never makes) fails with ESPIPE rather than giving
  // other bytes. Its size is not known.
  const byte_source& source() const { return source_; }

 private:
  static source_read read_at(void* context, std::int64_t offset, unsigned char* into, std::int64_t bytes);

  std::FILE* stream_;
  std::int64_t position_ = 0;
  byte_source source_;
};
