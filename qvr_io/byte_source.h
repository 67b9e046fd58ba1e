// Where a QVR file's bytes come from: a file's descriptor, the module's
// stdio stream, memory, or whatever a front end fills in (a Python file
// object, a byte range of an object store, a browser's Blob). Headers and
// data blocks are read through it alike; nothing else in the core knows
// what lies behind it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// What a read came to: bytes read, and the system's reason where the read
// failed (0: none; a count short of what was asked with no reason is the
// end of the bytes).
struct source_read {
  std::int64_t bytes;
  int error;
};

// What says whether a source opened again is still the same file: the
// device and file number, where the system gives them, its size and its
// last modification (file_identity.h holds the rule).
struct source_identity {
  bool known;
  bool has_file_number;  // false on systems without one (the C runtime on Windows)
  std::uint64_t device;
  std::uint64_t file_number;
  std::int64_t size;
  std::int64_t modified_ns;
};

// A table of callbacks and their context, as a front end fills it in. Only
// read_at is required.
struct byte_source {
  // Up to `bytes` bytes at `offset` into `into`. Fewer only at the end of
  // the bytes or on a failure, whose reason it gives.
  source_read (*read_at)(void* context, std::int64_t offset, unsigned char* into, std::int64_t bytes);
  // Bytes the source holds now; -1 where it cannot tell (a pipe, a file
  // whose system size is 0 although it holds bytes, as /proc files do).
  std::int64_t (*size)(void* context);
  // Fills out and gives true where the source has an identity.
  bool (*identify)(void* context, source_identity& out);
  void* context;
  // read_at may be called from several threads at once.
  bool concurrent;
  // false: every read starts at or after where the last one ended (a pipe);
  // a gap is read past.
  bool seekable;
};

inline source_read read_source(const byte_source& source, std::int64_t offset, unsigned char* into,
                               std::int64_t bytes) {
  return source.read_at(source.context, offset, into, bytes);
}

inline std::int64_t source_size(const byte_source& source) {
  return source.size != nullptr ? source.size(source.context) : -1;
}

// --- Adapters ----------------------------------------------------------------

// Bytes in memory, which outlive the source. Concurrent and seekable.
struct memory_source_state {
  const unsigned char* data;
  std::int64_t size;
};
byte_source memory_source(memory_source_state& state);

// An open descriptor. Where it reads at an offset (a file: POSIX pread) the
// source is concurrent and seekable; otherwise (a pipe) it reads forward
// only, and `position` counts what it has read.
struct descriptor_source_state {
  int descriptor;
  // false: the system's size is not the file's (it said 0, and the file
  // held bytes when it was opened, as /proc files do): size() says -1.
  bool size_known;
  std::int64_t position;  // forward-only reads: where the descriptor stands
};
byte_source descriptor_source(descriptor_source_state& state);

// The module's stdio stream, read with fread and positioned with a 64-bit
// seek where it is not already where a read starts; forward only where the
// stream cannot seek. The stream is held by its address, so that the module
// can close it and open the same file again between reads.
struct stream_source_state {
  std::FILE* const* stream;
  std::int64_t position;  // where the stream stands
  bool size_known;        // as for a descriptor
};
byte_source stream_source(stream_source_state& state);

// The same stream's descriptor, where it reads at an offset, for the data
// blocks, which workers then read at once; the stream source otherwise.
byte_source stream_block_source(stream_source_state& state);
