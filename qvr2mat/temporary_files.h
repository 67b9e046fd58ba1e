// The outputs of a run still being written, and those put in place, so that
// an interrupt removes the temporaries before the program ends and can say
// what was written. One list per process.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class temporary_files {
 public:
  static temporary_files& of_process();

  // Creates a unique file from `name_template` (mkstemp's XXXXXX at the
  // end, replaced in place) and lists it as the temporary of `output`, both
  // under the list's lock, so that an interrupt never finds a temporary it
  // does not know of. The descriptor, or -1 with errno set.
  int create(std::string& name_template, const std::string& output);

  // Lists `output` as being written into a file without a name: nothing to
  // remove, but the interrupt says it is not written.
  void add_unnamed(const std::string& output);

  // Runs put_in_place() (the rename or link) and takes `output` off the
  // list, under the lock: an interrupt comes before both or after both, and
  // counts the output as written only when it is in place.
  template <typename Action>
  bool place(const std::string& output, Action put_in_place) {
    std::lock_guard<std::mutex> lock(mutex_);
    const bool done = put_in_place();
    forget(output);
    if (done) {
      ++written_;
      last_written_ = output;
    }
    return done;
  }

  // Runs remove() (the unlink of a named temporary, if any) and takes
  // `output` off the list, under the lock.
  template <typename Action>
  void drop(const std::string& output, Action remove) {
    std::lock_guard<std::mutex> lock(mutex_);
    remove();
    forget(output);
  }

  // What an interrupt found.
  struct state {
    std::uint64_t written = 0;            // outputs put in place by this run
    std::string last_written;             // the last of them
    std::vector<std::string> unfinished;  // outputs being written, none in place
  };

  // Removes every listed temporary and keeps the lock held for good: the
  // caller is ending the process, and no output is put in place after the
  // state it is given.
  state remove_all_and_hold();

 private:
  struct entry {
    std::string output;
    std::string temporary;  // empty: a file without a name
  };

  void forget(const std::string& output);

  std::mutex mutex_;
  std::vector<entry> entries_;
  std::uint64_t written_ = 0;
  std::string last_written_;
};
