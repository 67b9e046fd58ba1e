// What an open file of a front end reads: a source of bytes and whatever
// stands behind it (a descriptor here; a front end's own kinds, such as a
// Python file object, a buffer or a remote object), opened once and let go
// of at close.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "byte_source.h"
#include "input_faults.h"

// A stretch of a source's bytes.
struct byte_range {
  std::int64_t offset;
  std::int64_t bytes;
};

class input_source {
 public:
  input_source() = default;
  virtual ~input_source() = default;
  input_source(const input_source&) = delete;
  input_source& operator=(const input_source&) = delete;

  // Makes the source readable; a fault where what it names cannot be had.
  virtual fault_report open() = 0;
  // Lets go of what it holds. Called once no read is in progress; a read
  // after it is refused before it reaches the source.
  virtual void close() = 0;
  const byte_source& bytes() const { return source_; }

  // Whether an identity must be had for the source to be opened: a path's
  // is what a pickled File is reopened by.
  virtual bool identity_required() const { return false; }
  // Whether each read waits on a round trip (an object store, a web
  // server): a read's ranges are then fetched together before it is made.
  virtual bool remote() const { return false; }
  // The bytes of every range, one after another, fetched at once. Gives
  // false where a fetch failed; the reads then go to the source itself.
  virtual bool fetch(const std::vector<byte_range>& ranges, std::vector<unsigned char>& into) {
    (void)ranges;
    (void)into;
    return false;
  }
  // Makes two identities of this kind of source comparable by the one rule
  // for a changed file (file_identity.h), as far as they tell alike.
  virtual void align(source_identity& before, source_identity& now) const {
    (void)before;
    (void)now;
  }

 protected:
  byte_source source_{};
};

// A file opened by its name as every front end opens it: what is no regular
// file is refused at once.
class descriptor_input final : public input_source {
 public:
  explicit descriptor_input(std::string path) : path_(std::move(path)) {}
  ~descriptor_input() override { close(); }
  fault_report open() override;
  void close() override;
  bool identity_required() const override { return true; }

 private:
  std::string path_;
  int descriptor_ = -1;
  descriptor_source_state state_{-1, true, 0};
};
