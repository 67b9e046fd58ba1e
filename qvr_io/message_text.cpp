/*
 * Turns a module text into one line, or trims only its end; null gives an empty string.
 */
#include "message_text.h"

#include <cstring>

std::string message_text_of(const char* text) {
  if (text == nullptr) return "";
  std::string t = text;
  for (const char* own_name : {"quivload: ", "quivload "}) {
    if (t.rfind(own_name, 0) == 0) {
      t.erase(0, std::strlen(own_name));
      break;
    }
  }
  std::string joined;
  // "a\n   b" becomes "a b", while "a\n\nb" keeps two blanks, one for each line feed.
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (t[i] != '\n') {
      joined.push_back(t[i]);
      continue;
    }
    while (i + 1 < t.size() && t[i + 1] == ' ') ++i;
    joined.push_back(' ');
  }
  while (!joined.empty() && (joined.back() == ' ' || joined.back() == '\n')) joined.pop_back();
  return joined;
}

std::string module_text_of(const char* text) {
  std::string t = text == nullptr ? "" : text;
  while (!t.empty() && (t.back() == '\n' || t.back() == ' ')) t.pop_back();
  return t;
}
