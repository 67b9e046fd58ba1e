// What the system says of an open file: 64-bit positions of a stdio stream,
// and a descriptor's size, identity and whether it reads at an offset.
#pragma once

#include <cstdint>
#include <cstdio>

#include "byte_source.h"

// The current position, or -1 when the stream cannot tell (a pipe); and a
// move to such a position (false when the stream refuses it).
std::int64_t current_position(std::FILE* file);
bool seek_to(std::FILE* file, std::int64_t position);

// Bytes between the current position and the end of the file, or -1 when the
// stream cannot tell (not seekable).
std::int64_t remaining_bytes(std::FILE* file);

int stream_descriptor(std::FILE* file);

// The size of a regular file; -1 for anything else, or where the system
// cannot tell.
std::int64_t regular_file_size(int descriptor);

// Whether the descriptor reads at an offset without moving (a file, not a
// pipe).
bool reads_at_offsets(int descriptor);

source_identity identity_of_descriptor(int descriptor);
