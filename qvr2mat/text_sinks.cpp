/*
 * Supplies printf-style functions that write to a stream or append to a string. Both work on
 * file-level state, so a new stream_sink call also redirects sinks handed out earlier.
 */
#include "text_sinks.h"

#include <cstdarg>

namespace {

// A text_sink carries no context of its own; a run prints from one thread.
std::FILE* sink_stream = nullptr;
std::string captured;

int print_to_stream(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = std::vfprintf(sink_stream, format, args);
  va_end(args);
  return n;
}

int print_to_capture(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  // Measuring the length uses up args, so the second pass needs its own copy.
  va_copy(again, args);
  const int n = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  if (n > 0) {
    const std::size_t at = captured.size();
    // One extra character for the terminator, trimmed afterwards: adding "abc" to 2 characters
    // resizes to 6, then 5.
    captured.resize(at + static_cast<std::size_t>(n) + 1);
    std::vsnprintf(&captured[at], static_cast<std::size_t>(n) + 1, format, again);
    captured.resize(at + static_cast<std::size_t>(n));
  }
  va_end(again);
  return n;
}

}  // namespace

text_sink stream_sink(std::FILE* stream) {
  sink_stream = stream;
  return &print_to_stream;
}

text_sink capture_sink() { return &print_to_capture; }

std::string take_captured_text() {
  std::string t;
  t.swap(captured);
  return t;
}
