/*
 * Opens a file for binary reading and proves it readable by fetching one byte.
 */
#include "readable_file.h"

#include <cerrno>

#include "file_io.h"

opened_file open_readable(const char* name, char* buffer, std::size_t buffer_bytes) {
  // Cleared so that a failure which sets no errno reports 0, not an older error.
  errno = 0;
  std::FILE* stream = std::fopen(name, "rb");
  if (stream == nullptr) return {nullptr, errno};
  if (buffer != nullptr) prepare_for_scanning(stream, buffer, buffer_bytes);
  const int first = std::fgetc(stream);
  if (first == EOF && std::ferror(stream)) {
    const int error = errno;  // before the close can change it
    std::fclose(stream);
    return {nullptr, error};
  }
  if (first != EOF) std::ungetc(first, stream);
  return {stream, 0};
}
