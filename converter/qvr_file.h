// The call's data file. A host allocation that cannot be met ends the call
// inside the host, and no stream may be open at that moment; so the file is
// closed around every allocation that can be large (the output array, the
// comment list) and opened again by its name where it stood. What is opened
// again must be the same file, no shorter than that place.
#pragma once

#include <cstdint>
#include <cstdio>
#include <type_traits>

#include "file_identity.h"

struct qvr_file {
  std::FILE* stream = nullptr;
  const char* name = nullptr;
  file_identity identity{};
  char* buffer = nullptr;  // the stream's buffer, from the host, kept for every opening
};

// Opens a data file; false when it cannot be opened, or opens but cannot be
// read (a directory). The stream's buffer is taken from the host first,
// while no stream is open.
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
