// The progress line of a conversion that runs longer than about a second:
// cases done, bytes done of the file's size, and the rate. Shown only where
// standard error is a terminal and the run is not quiet.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "console.h"

class progress_meter {
 public:
  progress_meter(console& err, bool shown, std::string file, std::uint64_t cases, std::int64_t file_bytes);
  ~progress_meter() { finish(); }

  // Cheap enough to call for every window and every case.
  void update(std::uint64_t cases_done, std::int64_t bytes_done);
  void finish();

 private:
  using clock = std::chrono::steady_clock;

  console& err_;
  bool shown_;
  std::string file_;
  std::uint64_t cases_;
  std::int64_t file_bytes_;
  clock::time_point start_;
  clock::time_point next_;
  bool visible_ = false;
};

// 1536 -> "1.50 KiB"; below 1 KiB in bytes.
std::string human_bytes(double bytes);
