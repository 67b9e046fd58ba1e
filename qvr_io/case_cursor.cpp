#include "case_cursor.h"

#include "case_sizes.h"
#include "release_texts.h"

qvr_case_cursor::qvr_case_cursor(scan_reader& in, qvr_release release, const byte_source* blocks)
    : in_(&in), blocks_(blocks != nullptr ? blocks : &in.block_source()), release_(release) {}

case_step qvr_case_cursor::next() {
  // A case that cannot be passed ends the walk for good; so does the end.
  if (step_ != case_step::ready) return step_;
  if (on_block_) {
    on_block_ = false;
    // A block the file ends inside leaves the walk past the end; the next
    // header read finds nothing there and ends the walk.
    in_->skip(stored_block_bytes(record_));
  }
  ++case_number_;
  const header_result header = read_qvr_details(*in_, record_, release_);
  block_offset_ = in_->position();
  if (!header.ok()) {
    rejection_ = header;
    step_ = header.status == header_status::end_of_headers ? case_step::end_of_file : case_step::header_rejected;
    if (step_ == case_step::end_of_file) end_bytes_ = in_->ensure(4).size;
    return step_;
  }
  // A code that is no sample format at all has an empty block in either
  // layout; only the sample formats VMS files lack stop the walk.
  if (record_.version == 1 && is_sample_format(record_.format) && !vms_format_readable(record_.format)) {
    step_ = case_step::vms_format_not_carried;
    return step_;
  }
  on_block_ = true;
  return step_;
}

const char* vms_format_refusal(std::int32_t format, qvr_release release) {
  const release_texts& texts = texts_for(release);
  switch (format) {
    case format_i8: return texts.vms_format_1;
    case format_scaled_u16: return texts.vms_format_minus_2;
    case format_bitmap: return texts.vms_format_bitmap;
    default: return nullptr;
  }
}
