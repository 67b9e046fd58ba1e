// Where the core's texts go. A sink is any object that can be called as
// printf is, sink(format, args...), and carries whatever its front end needs:
// the MEX console, a stream, a text being collected for a message. The
// routines that print are templates over the sink, so that the module can
// hand each text with its arguments straight to the host's console, which
// formats it as it formats every other text; no front end keeps a global to
// learn where a text should go.
#pragma once

#include <cstddef>
#include <cstdio>

// Prints on a stream of the caller's choosing.
struct stream_sink {
  std::FILE* stream;

  template <typename... Args>
  int operator()(const char* format, Args... args) const {
    return std::fprintf(stream, format, args...);
  }
};

// Collects what is printed on it at the end of `text`, a growable string of
// the front end's own (std::string, say): a core text carried in a message.
template <typename Text>
struct collecting_sink {
  Text& text;

  template <typename... Args>
  int operator()(const char* format, Args... args) const {
    const int n = std::snprintf(nullptr, 0, format, args...);
    if (n > 0) {
      const auto at = text.size();
      text.resize(at + static_cast<std::size_t>(n) + 1);
      std::snprintf(&text[at], static_cast<std::size_t>(n) + 1, format, args...);
      text.resize(at + static_cast<std::size_t>(n));
    }
    return n;
  }
};
