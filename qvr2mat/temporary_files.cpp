#include "temporary_files.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>

temporary_files& temporary_files::of_process() {
  static temporary_files list;
  return list;
}

int temporary_files::create(std::string& name_template) {
  std::lock_guard<std::mutex> lock(mutex_);
  const int fd = mkstemp(&name_template[0]);
  if (fd >= 0) names_.push_back(name_template);
  return fd;
}

void temporary_files::forget(const std::string& name) {
  names_.erase(std::remove(names_.begin(), names_.end(), name), names_.end());
}

void temporary_files::remove_all_and_hold() {
  mutex_.lock();
  for (const std::string& name : names_) unlink(name.c_str());
  names_.clear();
}
