// Standard error: messages that name the program, the file and, where there
// is one, the case; and the progress line, which a message never runs into.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

constexpr const char* program_name = "qvr2mat";

class console {
 public:
  explicit console(std::FILE* err) : err_(err) {}

  // "qvr2mat: FILE: text"
  void message(const std::string& file, const std::string& text);
  // "qvr2mat: FILE: case K: text"
  void case_message(const std::string& file, std::uint32_t case_number, const std::string& text);
  // "qvr2mat: text", for the command line
  void program_message(const std::string& text);

  // Replaces the progress line (the stream is a terminal), or clears it.
  void show_progress(const std::string& line);
  void clear_progress();

 private:
  void emit(const std::string& line);

  std::FILE* err_;
  std::size_t progress_width_ = 0;  // characters of the line shown, 0: none
};
