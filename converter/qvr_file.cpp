#include "qvr_file.h"

#include <cstdint>

#include "file_io.h"
#include "messages.h"
#include "mex.h"
#include "mex_calls.h"
#include "module_state.h"

std::FILE* open_qvr_file(const char* name) {
  std::FILE* file = std::fopen(name, "rb");
  if (file == nullptr) return nullptr;
  const int first = std::fgetc(file);
  if (first == EOF && std::ferror(file)) {
    std::fclose(file);
    return nullptr;
  }
  if (first != EOF) std::ungetc(first, file);
  return file;
}

namespace {

template <typename Allocate>
void* with_file_closed(std::FILE*& file, Allocate allocate) {
  const std::int64_t position = current_position(file);
  if (position < 0 || qvr_file_name == nullptr) return allocate();
  close_file(file);
  void* block = allocate();
  file = open_qvr_file(qvr_file_name);
  if (file == nullptr) raise_error(converter_texts.opening_file);
  if (!seek_to(file, position)) close_and_raise(file, converter_texts.reading_data);
  return block;
}

}  // namespace

void* calloc_with_file_closed(std::FILE*& file, std::size_t count, std::size_t size) {
  return with_file_closed(file, [&] { return mxCalloc(count, size); });
}

void* realloc_with_file_closed(std::FILE*& file, void* block, std::size_t size) {
  return with_file_closed(file, [&] { return mxRealloc(block, size); });
}
