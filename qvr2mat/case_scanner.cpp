/*
 * Steps a case cursor through the headers, keeping the last case's number and block offset when a
 * step fails.
 */
#include "case_scanner.h"

case_scanner::case_scanner(std::FILE* file, qvr_release release)
    : file_(file), release_(release), cursor_(file_, release) {}

bool case_scanner::next() {
  const case_step step = cursor_.next();
  // A refused VMS case still counts, so vms_refusal can be asked about it.
  if (step != case_step::ready && step != case_step::vms_format_not_carried) return false;
  ++case_number_;
  block_offset_ = cursor_.block_offset();
  return true;
}

const char* case_scanner::vms_refusal() const {
  return cursor_.step() == case_step::vms_format_not_carried ? vms_format_refusal(record().format, release_) : nullptr;
}
