#include "case_cursor.h"

#include "case_sizes.h"
#include "file_io.h"
#include "release_texts.h"

qvr_case_cursor::qvr_case_cursor(std::FILE* const& stream, qvr_release release) : stream_(stream), release_(release) {}

case_step qvr_case_cursor::next() {
  // A case that cannot be passed ends the walk for good; so does the end.
  if (step_ != case_step::ready) return step_;
  // The stream is asked where it stands once, at the first header; from
  // there the cursor counts what it reads and passes, as a position costs a
  // system call that an index of millions of cases would feel.
  if (case_number_ == 0) position_ = current_position(stream_);
  pass_block();
  ++case_number_;
  source_made_ = false;
  const header_result header = read_qvr_details(stream_, record_, release_);
  if (position_ >= 0) position_ = header.ok() ? position_ + header.bytes : -1;
  block_offset_ = position_;
  if (!header.ok()) {
    rejection_ = header;
    step_ = header.status == header_status::end_of_headers ? case_step::end_of_file : case_step::header_rejected;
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

const block_source& qvr_case_cursor::block() {
  if (!source_made_) {
    const std::int64_t offset = block_offset_;
    // A stream that cannot tell where it is reads on from where it stands,
    // which is the block's start.
    source_start_ = offset >= 0 ? offset : 0;
    source_state_ = {stream_, source_start_};
    source_ = stream_block_source(source_state_);
    source_made_ = true;
  }
  return source_;
}

void qvr_case_cursor::pass_block() {
  if (!on_block_) return;
  on_block_ = false;
  const std::int64_t bytes = stored_block_bytes(record_);
  // A block the file ends inside leaves the count past the end; the next
  // header read finds nothing there and ends the walk.
  if (position_ >= 0) position_ = bytes > saturated_size - block_offset_ ? -1 : block_offset_ + bytes;
  const std::int64_t read = source_made_ && !source_.concurrent ? source_state_.position - source_start_ : 0;
  if (read > 0) {
    // Reads through the stream moved it into the block: back to the
    // block's start where the stream can seek, on from where it stands
    // otherwise (a reader never reads past the block's end).
    if (block_offset_ >= 0 && seek_to(stream_, block_offset_)) {
      skip_forward(stream_, bytes);
    } else if (read < bytes) {
      skip_forward(stream_, bytes - read);
    }
    return;
  }
  skip_forward(stream_, bytes);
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
