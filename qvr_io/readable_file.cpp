#include "readable_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32
using stat_record = struct _stati64;
int open_file(const char* name) { return _open(name, _O_RDONLY | _O_BINARY); }
int stat_of(int fd, stat_record& s) { return _fstati64(fd, &s); }
bool is_folder(const stat_record& s) { return (s.st_mode & _S_IFMT) == _S_IFDIR; }
bool is_regular(const stat_record& s) { return (s.st_mode & _S_IFMT) == _S_IFREG; }
int close_file(int fd) { return _close(fd); }
long long read_first_byte(int fd, unsigned char* byte) {
  const long long got = _read(fd, byte, 1);
  _lseeki64(fd, 0, SEEK_SET);
  return got;
}
#else
using stat_record = struct stat;
// Without waiting: a FIFO opened for reading would wait for a writer.
int open_file(const char* name) { return ::open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC); }
int stat_of(int fd, stat_record& s) { return fstat(fd, &s); }
bool is_folder(const stat_record& s) { return S_ISDIR(s.st_mode); }
bool is_regular(const stat_record& s) { return S_ISREG(s.st_mode); }
int close_file(int fd) { return ::close(fd); }
long long read_first_byte(int fd, unsigned char* byte) {
  for (;;) {
    const ssize_t got = pread(fd, byte, 1, 0);
    if (got >= 0 || errno != EINTR) return got;
  }
}
#endif

opened_input refused(int fd, input_fault fault, int error) {
  if (fd >= 0) close_file(fd);
  return {-1, fault, error, false};
}

}  // namespace

opened_input open_input(const char* name) {
  errno = 0;
  const int fd = open_file(name);
  if (fd < 0) return refused(-1, input_fault::cannot_open, errno);
  stat_record s{};
  if (stat_of(fd, s) != 0) return refused(fd, input_fault::cannot_open, errno);
  if (is_folder(s)) return refused(fd, input_fault::folder, EISDIR);
  if (!is_regular(s)) return refused(fd, input_fault::not_regular, 0);
#ifndef _WIN32
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return refused(fd, input_fault::cannot_open, errno);
#endif
  bool size_known = true;
  if (s.st_size == 0) {
    // Some files (/proc's) hold bytes the system counts as none.
    unsigned char byte;
    const long long got = read_first_byte(fd, &byte);
    if (got < 0) return refused(fd, input_fault::cannot_read, errno);
    size_known = got == 0;
  }
  return {fd, input_fault::none, 0, size_known};
}

void close_input(int descriptor) {
  if (descriptor >= 0) close_file(descriptor);
}

opened_file open_readable(const char* name) {
  const opened_input input = open_input(name);
  if (input.descriptor < 0) return {nullptr, input.fault, input.error, false};
#ifdef _WIN32
  std::FILE* stream = _fdopen(input.descriptor, "rb");
#else
  std::FILE* stream = fdopen(input.descriptor, "rb");
#endif
  if (stream == nullptr) {
    const int error = errno;
    close_input(input.descriptor);
    return {nullptr, input_fault::cannot_open, error, false};
  }
  std::setvbuf(stream, nullptr, _IONBF, 0);
  return {stream, input_fault::none, 0, input.size_known};
}
