// The call's data file. A host allocation that cannot be met ends the call
// inside the host, and no stream may be open at that moment; so the file is
// closed around every allocation that can be large (the output array, the
// comment list) and opened again by its name where it stood. What is opened
// again must be the same file (file_identity.h).
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <type_traits>

#include "byte_source.h"
#include "scan_reader.h"

struct qvr_file {
  std::FILE* stream = nullptr;
  const char* name = nullptr;
  source_identity identity{};
  unsigned char* buffer = nullptr;  // the walk's scan buffer, from the host
  // The stream as the core reads it: headers through the walk's buffer,
  // blocks from its descriptor where it reads at offsets.
  stream_source_state source_state{&stream, 0, true};
  byte_source source{};
  byte_source blocks{};
  std::optional<scan_reader> reader;
};

// Opens a data file and readies the walk over it; false when it cannot be
// opened or is not a regular file. The scan buffer is taken from the host
// first, while no stream is open.
bool open_qvr_file(qvr_file& file, const char* name);

// Closes the file if it is still open, and releases its buffer.
void close_file(qvr_file& file);

// Closes the file first: no error leaves a stream open.
[[noreturn]] void close_and_raise(qvr_file& file, const char* text);

// Closes the file, runs allocate(), and opens the file again where it stood;
// raises when it cannot be opened again or is not the same file. A stream
// that cannot tell its position (a pipe) cannot be opened again and stays
// open instead.
template <typename Allocate>
auto with_file_closed(qvr_file& file, Allocate allocate) -> decltype(allocate());

// The non-template part of with_file_closed.
std::int64_t close_for_allocation(qvr_file& file);  // the position to come back to, -1: stays open
void reopen_after_allocation(qvr_file& file, std::int64_t position);

template <typename Allocate>
auto with_file_closed(qvr_file& file, Allocate allocate) -> decltype(allocate()) {
  const std::int64_t position = close_for_allocation(file);
  if constexpr (std::is_void_v<decltype(allocate())>) {
    allocate();
    if (position >= 0) reopen_after_allocation(file, position);
  } else {
    auto result = allocate();
    if (position >= 0) reopen_after_allocation(file, position);
    return result;
  }
}
