// The core prints its texts through sinks (text_sink.h). This one keeps them
// for a message.
#pragma once

#include <cstdio>
#include <string>

#include "text_sink.h"

// Collects what is printed on it into `text`.
struct capture_sink {
  std::string& text;

  template <typename... Args>
  int operator()(const char* format, Args... args) const {
    const int n = std::snprintf(nullptr, 0, format, args...);
    if (n > 0) {
      const std::size_t at = text.size();
      text.resize(at + static_cast<std::size_t>(n) + 1);
      std::snprintf(&text[at], static_cast<std::size_t>(n) + 1, format, args...);
      text.resize(at + static_cast<std::size_t>(n));
    }
    return n;
  }
};
