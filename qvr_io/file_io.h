// Checked reads and 64-bit relative seeks on a stdio stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// The buffer a scan over many small headers is given: a file's thousands of
// header reads become a few reads of the file.
constexpr std::size_t scan_buffer_bytes = std::size_t{64} << 10;

// Readies a stream that one thread alone will read for a scan over many
// small headers: `buffer` (of `size` bytes, outliving the stream) as its
// buffer, so that few system calls fetch the file, and, where the C library
// allows, no lock taken by each read. Call it before the first read.
void prepare_for_scanning(std::FILE* file, char* buffer, std::size_t size);

// Each returns false when the value could not be read whole; the output is
// then left untouched.
bool read_le_i32(std::FILE* file, std::int32_t& out);
bool read_le_f32(std::FILE* file, float& out);

// Reads up to count bytes into a text field and terminates it after what was
// read; the field must hold count + 1 bytes. False on a short read.
bool read_text_bytes(std::FILE* file, char* field, std::size_t count);

// The bytes the stream has already fetched from its position on, for a
// reader of many small fields to parse in place rather than calling fread
// for each; none where the C library does not show its buffer. Valid until
// the next call on the stream.
struct buffered_bytes {
  const unsigned char* data;
  std::size_t size;
};
buffered_bytes peek_buffered(std::FILE* file);
// Moves the stream past n of the bytes peek_buffered gave, as reading them
// would.
void consume_buffered(std::FILE* file, std::size_t n);

// Moves forward by bytes (>= 0). A distance the stream cannot represent lands
// at the end of the file, which is where such a block would end anyway.
void skip_forward(std::FILE* file, std::int64_t bytes);

// The current position, or -1 when the stream cannot tell; and a move back
// to such a position (false when the stream refuses it).
std::int64_t current_position(std::FILE* file);
bool seek_to(std::FILE* file, std::int64_t position);

// Bytes between the current position and the end of the file, or -1 when the
// stream cannot tell (not seekable).
std::int64_t remaining_bytes(std::FILE* file);
