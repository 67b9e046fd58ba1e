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
#ifdef __linux__
#include <sys/vfs.h>
#endif

namespace {

#ifdef _WIN32
using stat_record = struct _stati64;
int open_file(const char* name) { return _open(name, _O_RDONLY | _O_BINARY); }
int stat_of(int fd, stat_record& s) { return _fstati64(fd, &s); }
bool is_folder(const stat_record& s) { return (s.st_mode & _S_IFMT) == _S_IFDIR; }
bool is_regular(const stat_record& s) { return (s.st_mode & _S_IFMT) == _S_IFREG; }
bool is_pipe(int, const stat_record&) { return false; }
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
// A pipe, not a FIFO with a name in a file system: its writers had it
// before any reader could, so a read finds what they send or the end, and
// never waits for a writer to come. Told on Linux by the file system it
// lives in; elsewhere nothing counts as one.
bool is_pipe(int fd, const stat_record& s) {
  if (!S_ISFIFO(s.st_mode)) return false;
#ifdef __linux__
  constexpr decltype(statfs::f_type) pipe_file_system = 0x50495045;  // the kernel's pipefs
  struct statfs fs {};
  return fstatfs(fd, &fs) == 0 && fs.f_type == pipe_file_system;
#else
  (void)fd;
  return false;
#endif
}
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

opened_input open_input(const char* name, pipe_opening pipes) {
  errno = 0;
  const int fd = open_file(name);
  if (fd < 0) return refused(-1, input_fault::cannot_open, errno);
  stat_record s{};
  if (stat_of(fd, s) != 0) return refused(fd, input_fault::cannot_open, errno);
  if (is_folder(s)) return refused(fd, input_fault::folder, EISDIR);
  const bool forward = pipes == pipe_opening::read_forward && is_pipe(fd, s);
  if (!is_regular(s) && !forward) return refused(fd, input_fault::not_regular, 0);
#ifndef _WIN32
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return refused(fd, input_fault::cannot_open, errno);
#endif
  if (forward) return {fd, input_fault::none, 0, false};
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
  const opened_input input = open_input(name, pipe_opening::read_forward);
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
