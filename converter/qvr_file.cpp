#include "qvr_file.h"

#include "build_release.h"
#include "file_io.h"
#include "mex_calls.h"

namespace {

std::FILE* open_readable(const char* name) {
  std::FILE* stream = std::fopen(name, "rb");
  if (stream == nullptr) return nullptr;
  const int first = std::fgetc(stream);
  if (first == EOF && std::ferror(stream)) {
    std::fclose(stream);
    return nullptr;
  }
  if (first != EOF) std::ungetc(first, stream);
  return stream;
}

}  // namespace

bool open_qvr_file(qvr_file& file, const char* name) {
  file.name = name;
  file.stream = open_readable(name);
  file.identity = identify(file.stream);
  return file.stream != nullptr;
}

void close_file(qvr_file& file) {
  if (file.stream != nullptr) {
    std::fclose(file.stream);
    file.stream = nullptr;
  }
}

void close_and_raise(qvr_file& file, const char* text) {
  close_file(file);
  raise_error(text);
}

std::int64_t close_for_allocation(qvr_file& file) {
  const std::int64_t position = current_position(file.stream);
  if (position >= 0) close_file(file);
  return position;
}

void reopen_after_allocation(qvr_file& file, std::int64_t position) {
  file.stream = open_readable(file.name);
  if (file.stream == nullptr) raise_error(module_texts.opening_file);
  if (!same_file(file.identity, identify(file.stream), position))
    close_and_raise(file, module_texts.file_changed);
  if (!seek_to(file.stream, position)) close_and_raise(file, module_texts.reading_data);
}
