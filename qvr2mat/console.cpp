/*
 * Writes messages and a redrawn progress line to one stream: each message goes through emit, which
 * first blanks the progress line, using the width remembered from the last draw.
 */
#include "console.h"

#include <algorithm>

#include "interrupts.h"

void console::emit(const std::string& line) {
  clear_progress();
  std::fprintf(err_, "%s\n", line.c_str());
  std::fflush(err_);
}

void console::message(const std::string& file, const std::string& text) {
  emit(std::string(program_name) + ": " + file + ": " + text);
}

void console::case_message(const std::string& file, std::uint32_t case_number, const std::string& text) {
  message(file, "case " + std::to_string(case_number) + ": " + text);
}

void console::program_message(const std::string& text) { emit(std::string(program_name) + ": " + text); }

void console::show_progress(const std::string& line) {
  // Padding covers what a longer line before left.
  const std::size_t pad = progress_width_ > line.size() ? progress_width_ - line.size() : 0;
  // Noted before the write as the larger width, and exactly after it, so the noted width never
  // falls short of what may be showing.
  note_progress_width(std::max(progress_width_, line.size()));
  // After 10 characters, a line of 4 gets 6 spaces.
  std::fprintf(err_, "\r%s%*s", line.c_str(), static_cast<int>(pad), "");
  std::fflush(err_);
  progress_width_ = line.size();
  note_progress_width(progress_width_);
}

void console::clear_progress() {
  // With no progress line shown, messages go out without stray carriage returns.
  if (progress_width_ == 0) return;
  std::fprintf(err_, "\r%*s\r", static_cast<int>(progress_width_), "");
  std::fflush(err_);
  progress_width_ = 0;
  note_progress_width(0);
}
