// Where a case's data block is read from: bytes at absolute offsets of the
// file. The case reader never asks for bytes before the ones it last asked
// for on one thread, so a stream that can only go forward serves as well.
#pragma once

#include <cstdint>
#include <cstdio>

struct block_source {
  // Reads up to `bytes` bytes at `offset` into `into`; gives how many were
  // read, fewer only at the end of the file or on a read error.
  std::int64_t (*read_at)(void* context, std::int64_t offset, unsigned char* into, std::int64_t bytes);
  void* context;
  bool concurrent;  // read_at may be called from several threads at once
};

// A source over an open stream, positioned anywhere. Where the platform can
// read a descriptor at an offset (POSIX pread) and the stream is a seekable
// file, reads go straight to the descriptor and may run on several threads;
// otherwise they go through the stream, forward only.
struct stream_source_state {
  std::FILE* stream;
  std::int64_t position;  // where the stream stands, for the forward-only reads
};
block_source stream_block_source(stream_source_state& state);
