// The texts of a file's index, end to end in one block: appended a few bytes
// at a time by the header walk, a hundred thousand times for a large file,
// where a vector's insert costs a call into the C library for each.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <new>

#include "short_copy.h"

class text_arena {
 public:
  const char* data() const { return block_.get(); }
  std::size_t size() const { return size_; }
  std::size_t capacity() const { return capacity_; }

  // Appends `chars` bytes and a terminator.
  void append_terminated(const char* text, std::size_t chars) {
    if (capacity_ - size_ < chars + 1) grow(size_ + chars + 1);
    copy_short(block_.get() + size_, text, chars);
    block_[size_ + chars] = '\0';
    size_ += chars + 1;
  }

  void reserve(std::size_t bytes) {
    if (bytes > capacity_) move_to(bytes);
  }
  // A request, as a vector's is: where the smaller block cannot be had the
  // larger one stays.
  void shrink_to_fit() {
    if (capacity_ <= size_) return;
    try {
      move_to(size_);
    } catch (const std::bad_alloc&) {
    }
  }

 private:
  void grow(std::size_t needed) { move_to(needed > 2 * capacity_ ? needed : 2 * capacity_); }
  void move_to(std::size_t bytes) {
    std::unique_ptr<char[]> moved(new char[bytes]);  // not zeroed: only what is appended is read
    if (size_ > 0) std::memcpy(moved.get(), block_.get(), size_);
    block_ = std::move(moved);
    capacity_ = bytes;
  }

  std::unique_ptr<char[]> block_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};
