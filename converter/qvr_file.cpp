#include "qvr_file.h"

#include "build_release.h"
#include "file_io.h"
#include "mex.h"
#include "mex_calls.h"
#include "readable_file.h"

namespace {

std::FILE* open_buffered(const char* name, char* buffer) {
  return open_readable(name, buffer, scan_buffer_bytes).stream;
}

}  // namespace

bool open_qvr_file(qvr_file& file, const char* name) {
  file.name = name;
  file.buffer = static_cast<char*>(mxCalloc(scan_buffer_bytes, 1));
  file.stream = open_buffered(name, file.buffer);
  file.identity = identify(file.stream);
  return file.stream != nullptr;
}

namespace {

void close_stream(qvr_file& file) {
  if (file.stream != nullptr) {
    std::fclose(file.stream);
    file.stream = nullptr;
  }
}

}  // namespace

void close_file(qvr_file& file) {
  close_stream(file);
  if (file.buffer != nullptr) {
    mxFree(file.buffer);
    file.buffer = nullptr;
  }
}

void close_and_raise(qvr_file& file, const char* text) {
  close_stream(file);  // the host reclaims the buffer with the rest of the call's memory
  raise_error(text);
}

std::int64_t close_for_allocation(qvr_file& file) {
  const std::int64_t position = current_position(file.stream);
  if (position >= 0) close_stream(file);
  return position;
}

void reopen_after_allocation(qvr_file& file, std::int64_t position) {
  file.stream = open_buffered(file.name, file.buffer);
  if (file.stream == nullptr) raise_error(module_texts.opening_file);
  if (!same_file(file.identity, identify(file.stream), position)) close_and_raise(file, module_texts.file_changed);
  if (!seek_to(file.stream, position)) close_and_raise(file, module_texts.reading_data);
}
