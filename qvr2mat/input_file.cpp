/*
 * Owns one descriptor and offers its bytes through two sources: the plain one, and one that
 * reports the size the index was made with. open and adopt both end in take, which also notes the
 * file's identity for unchanged to compare with later.
 */
#include "input_file.h"

#include "file_identity.h"
#include "readable_file.h"

namespace {

source_identity identity_of(const byte_source& source) {
  source_identity id{};
  if (source.identify == nullptr || !source.identify(source.context, id)) id.known = false;
  return id;
}

}  // namespace

input_file::~input_file() { close_input(descriptor_); }

fault_report input_file::open(const std::string& name) {
  const opened_input opened = open_input(name.c_str());
  if (opened.descriptor < 0) return fault_of(opened);
  take(opened.descriptor, opened.size_known);
  return {};
}

void input_file::adopt(int descriptor) { take(descriptor, true); }

// The order matters: the source is built from the state, and the identity is asked through the
// source.
void input_file::take(int descriptor, bool size_known) {
  descriptor_ = descriptor;
  state_ = {descriptor, size_known, 0};
  source_ = descriptor_source(state_);
  opened_ = identity_of(source_);
}

// There is one such source per object, so a second call with another size also changes the one
// handed out before.
const byte_source& input_file::as_indexed(std::int64_t size) {
  indexed_size_ = size;
  as_indexed_ = source_;
  // The context becomes this object, so that the callbacks can reach indexed_size_; they pass
  // reads and identity on to source_ with its own context.
  as_indexed_.context = this;
  as_indexed_.read_at = [](void* context, std::int64_t offset, unsigned char* into, std::int64_t bytes) {
    const auto& self = *static_cast<const input_file*>(context);
    return read_source(self.source_, offset, into, bytes);
  };
  as_indexed_.size = [](void* context) {
    const auto& self = *static_cast<const input_file*>(context);
    return self.indexed_size_;
  };
  as_indexed_.identify = [](void* context, source_identity& out) {
    const auto& self = *static_cast<const input_file*>(context);
    return self.source_.identify != nullptr && self.source_.identify(self.source_.context, out);
  };
  return as_indexed_;
}

bool input_file::unchanged(std::int64_t relied_on) const { return same_file(opened_, identity_of(source_), relied_on); }
