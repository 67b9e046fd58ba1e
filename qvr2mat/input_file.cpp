#include "input_file.h"

#include <sys/stat.h>

#include <cstring>

#include "file_io.h"
#include "readable_file.h"

input_file::~input_file() {
  if (stream_ != nullptr && owned_) std::fclose(stream_);
}

void input_file::adopt(std::FILE* stream, bool owned) {
  stream_ = stream;
  owned_ = owned;
}

bool input_file::open(const std::string& name, std::string& reason) {
  const opened_file opened = open_readable(name.c_str());
  stream_ = opened.stream;
  if (stream_ == nullptr) {
    reason = std::strerror(opened.error);
    return false;
  }
  if (current_position(stream_) < 0 || size() < 0) {
    reason = "not a file that can be read twice (a pipe?)";
    return false;
  }
  return true;
}

std::int64_t input_file::size() const {
  struct stat s;
  if (fstat(fileno(stream_), &s) == 0 && S_ISREG(s.st_mode)) return static_cast<std::int64_t>(s.st_size);
  const std::int64_t here = current_position(stream_);
  const std::int64_t rest = remaining_bytes(stream_);
  return here < 0 || rest < 0 ? -1 : here + rest;
}

bool input_file::rewind() {
  std::clearerr(stream_);
  return seek_to(stream_, 0);
}
