/*
 * Keeps one process-wide list of unfinished outputs and their temporaries, so that an interrupt
 * can unlink the files and report the outputs.
 */
#include "temporary_files.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>

temporary_files& temporary_files::of_process() {
  static temporary_files list;
  return list;
}

int temporary_files::create(std::string& name_template, const std::string& output) {
  std::lock_guard<std::mutex> lock(mutex_);
  // mkstemp completes the name in place, so the entry records the real one; the lock spans both
  // steps, so remove_all_and_hold() cannot run between them.
  const int fd = mkstemp(&name_template[0]);
  if (fd >= 0) entries_.push_back({output, name_template});
  return fd;
}

void temporary_files::add_unnamed(const std::string& output) {
  std::lock_guard<std::mutex> lock(mutex_);
  entries_.push_back({output, ""});
}

void temporary_files::forget(const std::string& output) {
  entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [&](const entry& e) { return e.output == output; }),
                 entries_.end());
}

temporary_files::state temporary_files::remove_all_and_hold() {
  // Still locked on return, so a later create() blocks and adds no new temporary.
  mutex_.lock();
  state s;
  s.written = written_;
  s.last_written = last_written_;
  for (const entry& e : entries_) {
    if (!e.temporary.empty()) unlink(e.temporary.c_str());
    s.unfinished.push_back(e.output);
  }
  entries_.clear();
  return s;
}
