// The temporary files of a run that are still being written, so that an
// interrupt removes them before the program ends. One list per process.
#pragma once

#include <mutex>
#include <string>
#include <vector>

class temporary_files {
 public:
  static temporary_files& of_process();

  // Creates a unique file from `name_template` (mkstemp's XXXXXX at the
  // end, replaced in place) and lists it, both under the list's lock, so
  // that an interrupt never finds a temporary it does not know of. The
  // descriptor, or -1 with errno set.
  int create(std::string& name_template);

  // Runs put_in_place() (the rename) and takes the name off the list, under
  // the lock: an interrupt comes before both or after both.
  template <typename Action>
  bool settle(const std::string& name, Action put_in_place) {
    std::lock_guard<std::mutex> lock(mutex_);
    const bool done = put_in_place();
    forget(name);
    return done;
  }

  // Removes every listed file and keeps the lock held for good: the caller
  // is ending the process.
  void remove_all_and_hold();

 private:
  void forget(const std::string& name);

  std::mutex mutex_;
  std::vector<std::string> names_;
};
