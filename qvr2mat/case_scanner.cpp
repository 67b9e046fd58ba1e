#include "case_scanner.h"

#include "case_data.h"
#include "case_sizes.h"
#include "file_io.h"
#include "release_texts.h"

case_scanner::case_scanner(std::FILE* file, qvr_release release) : file_(file), release_(release) {}

bool case_scanner::next() {
  const header_result header = read_qvr_details(file_, record_, release_);
  if (!header.ok()) {
    end_ = header;
    return false;
  }
  ++case_number_;
  block_offset_ = current_position(file_);
  return true;
}

const char* case_scanner::vms_refusal() const {
  if (record_.version != 1) return nullptr;
  const release_texts& texts = texts_for(release_);
  switch (record_.format) {
    case format_i8: return texts.vms_format_1;
    case format_scaled_u16: return texts.vms_format_minus_2;
    case format_bitmap: return texts.vms_format_bitmap;
    default: return nullptr;
  }
}

void case_scanner::skip() { skip_qvr_case(record_, file_); }
