// A read of a remote source in two passes: the first finds the ranges the
// core's read will ask for (giving it zeros, fetching nothing), so that
// they are fetched together, at once; the second is the read itself, over
// what was fetched. The core decides what a read reads; this only learns
// it ahead.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "byte_source.h"
#include "input_source.h"

// A source that records what is asked of it and gives zero bytes, as many
// as the source it stands for holds.
class range_recorder {
 public:
  explicit range_recorder(std::int64_t size) : size_(size) {}
  byte_source source() { return {&read_at, &size_of, nullptr, this, false, true}; }
  // The ranges asked for, in order of offset, those that touch or overlap
  // joined.
  std::vector<byte_range> ranges() const;

 private:
  static source_read read_at(void* context, std::int64_t offset, unsigned char* into, std::int64_t bytes);
  static std::int64_t size_of(void* context) { return static_cast<const range_recorder*>(context)->size_; }
  std::int64_t size_;
  std::vector<byte_range> asked_;
};

// Ranges fetched ahead, served to the read; what lies outside them is read
// from the source behind.
class fetched_ranges {
 public:
  fetched_ranges(const byte_source& behind, std::vector<byte_range> ranges, std::vector<unsigned char> bytes);
  byte_source source() { return {&read_at, behind_.size, behind_.identify, this, behind_.concurrent, true}; }

 private:
  static source_read read_at(void* context, std::int64_t offset, unsigned char* into, std::int64_t bytes);
  byte_source behind_;
  std::vector<byte_range> ranges_;
  std::vector<std::int64_t> at_;  // where each range starts in bytes_
  std::vector<unsigned char> bytes_;
};
