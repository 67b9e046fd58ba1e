#include "stream_walk.h"

#include "file_io.h"

namespace {

// A stream that cannot tell where it stands is counted from where it is.
std::int64_t start_of(std::FILE* stream) {
  const std::int64_t here = current_position(stream);
  return here < 0 ? 0 : here;
}

}  // namespace

stream_walk::stream_walk(std::FILE* const& stream, qvr_release release)
    : state_{&stream, start_of(stream), true},
      source_(stream_source(state_)),
      blocks_(stream_block_source(state_)),
      in_(source_, buffer_.data(), buffer_.size(), state_.position),
      // A stream that reads forward only serves its blocks through the walk,
      // which holds what it has read ahead of them.
      cursor_(in_, release, blocks_.seekable ? &blocks_ : nullptr) {}
