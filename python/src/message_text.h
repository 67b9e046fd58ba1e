// A text of the release's table as a Python message holds it.
#pragma once

#include <string>

// The release's texts end in a newline (and V05-04's error texts in a blank
// before it) where the module prints them; a message holds neither.
inline std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}
