/*
 * Opens the named file and points the byte source at state kept inside the object; closing twice
 * is harmless.
 */
#include "input_source.h"

#include "readable_file.h"

fault_report descriptor_input::open() {
  const opened_input opened = open_input(path_.c_str());
  if (opened.descriptor < 0) return fault_of(opened);
  descriptor_ = opened.descriptor;
  state_ = {descriptor_, opened.size_known, 0};
  source_ = descriptor_source(state_);
  return {};
}

void descriptor_input::close() {
  if (descriptor_ >= 0) close_input(descriptor_);
  descriptor_ = -1;
}
