// Bytes in memory read as a walk over a file reads them: the header reader
// and the cursor on them without a stream or a file.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "byte_source.h"
#include "scan_reader.h"

namespace fixture {

class bytes_walk {
 public:
  explicit bytes_walk(std::string bytes)
      : data_(std::move(bytes)),
        state_{reinterpret_cast<const unsigned char*>(data_.data()), static_cast<std::int64_t>(data_.size())},
        source_(memory_source(state_)),
        reader_(source_, buffer_.data(), buffer_.size()) {}
  bytes_walk(const bytes_walk&) = delete;
  bytes_walk& operator=(const bytes_walk&) = delete;

  scan_reader& reader() { return reader_; }
  const byte_source& source() const { return source_; }

 private:
  std::string data_;
  memory_source_state state_;
  byte_source source_;
  owned_scan_buffer buffer_;
  scan_reader reader_;
};

}  // namespace fixture
