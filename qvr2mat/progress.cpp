/*
 * Builds the progress line and limits how often it is shown: next_ holds the earliest time for
 * another one, and visible_ remembers whether there is a line to clear.
 */
#include "progress.h"

#include <cstdio>
#include <utility>

namespace {

constexpr std::chrono::milliseconds first_after{1000};
constexpr std::chrono::milliseconds refresh_every{250};

}  // namespace

// The division stops at TiB, so 1024 to the fifth bytes give "1024.00 TiB". Rounding comes after
// the unit is chosen, so 1048575 gives "1024.00 KiB".
std::string human_bytes(double bytes) {
  static constexpr const char* units[] = {"KiB", "MiB", "GiB", "TiB"};
  if (bytes < 1024) return std::to_string(static_cast<long long>(bytes)) + " B";
  int u = 0;
  bytes /= 1024;
  while (bytes >= 1024 && u < 3) {
    bytes /= 1024;
    ++u;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.2f %s", bytes, units[u]);
  return text;
}

progress_meter::progress_meter(console& err, bool shown, std::string file, std::uint64_t cases, std::int64_t file_bytes)
    : err_(err),
      shown_(shown),
      file_(std::move(file)),
      cases_(cases),
      file_bytes_(file_bytes),
      start_(clock::now()),
      next_(start_ + first_after) {}

void progress_meter::update(std::uint64_t cases_done, std::int64_t bytes_done) {
  if (!shown_) return;
  const clock::time_point now = clock::now();
  if (now < next_) return;
  // Counted from now, so a long gap between calls is not followed by a burst of lines.
  next_ = now + refresh_every;
  // At least a second has passed here, so the rate below never divides by zero.
  const double seconds = std::chrono::duration<double>(now - start_).count();
  const std::string line = std::string(program_name) + ": " + file_ + ": " + std::to_string(cases_done) + " of " +
                           std::to_string(cases_) + " cases, " + human_bytes(static_cast<double>(bytes_done)) + " of " +
                           human_bytes(static_cast<double>(file_bytes_)) + " of input read, " +
                           human_bytes(static_cast<double>(bytes_done) / seconds) + "/s";
  err_.show_progress(line);
  visible_ = true;
}

void progress_meter::finish() {
  if (!visible_) return;
  err_.clear_progress();
  visible_ = false;
}
