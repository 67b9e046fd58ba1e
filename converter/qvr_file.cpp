/*
 * Opens the data file, connects its stream to the walk's reader and block source, and lets the
 * stream be closed and opened again by name around a host allocation. The identity taken at the
 * first opening is what a later one is checked against. A negative result of close_for_allocation
 * means that reopen_after_allocation must not be called.
 */
#include "qvr_file.h"

#include "build_release.h"
#include "file_identity.h"
#include "file_io.h"
#include "mex.h"
#include "mex_calls.h"
#include "readable_file.h"

namespace {

source_identity identity_of(std::FILE* stream, bool size_known) {
  source_identity identity = identity_of_descriptor(stream_descriptor(stream));
  if (!size_known) identity.size = -1;
  return identity;
}

}  // namespace

bool open_qvr_file(qvr_file& file, const char* name) {
  // Just the pointer is kept: the caller's text must live until the last reopening.
  file.name = name;
  file.buffer = static_cast<unsigned char*>(mxCalloc(scan_buffer_bytes, 1));
  const opened_file opened = open_readable(name);
  file.stream = opened.stream;
  if (file.stream == nullptr) return false;
  file.identity = identity_of(file.stream, opened.size_known);
  // The state points at file.stream itself, so a reopened stream needs no new source; the qvr_file
  // must therefore stay at one address.
  file.source_state = {&file.stream, 0, opened.size_known};
  file.source = stream_source(file.source_state);
  file.reader.emplace(file.source, file.buffer, scan_buffer_bytes);
  file.blocks = stream_block_source(file.source_state);
  // A stream that reads forward only serves its blocks through the walk,
  // which holds what it has read ahead of them.
  if (!file.blocks.seekable) file.blocks = file.reader->block_source();
  return true;
}

namespace {

void close_stream(qvr_file& file) {
  // A null stream marks a closed file, so a second close does nothing: recall_case closes the file
  // and mexFunction does so again.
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
  const opened_file opened = open_readable(file.name);
  file.stream = opened.stream;
  // No stream is open at this point, so the error can be raised directly.
  if (file.stream == nullptr) raise_error(module_texts.opening_file);
  if (!same_file(file.identity, identity_of(file.stream, opened.size_known), file.reader->position()))
    close_and_raise(file, module_texts.file_changed);
  if (!seek_to(file.stream, position)) close_and_raise(file, module_texts.reading_data);
}
