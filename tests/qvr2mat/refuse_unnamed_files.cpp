// Loaded into qvr2mat (LD_PRELOAD) to stand for a file system that makes no
// files without a name: every open with O_TMPFILE fails with the error
// number in QVR2MAT_UNNAMED_REFUSAL (EOPNOTSUPP where it is not set), as
// such a file system or an older kernel answers. Everything else goes to
// the C library.
#include <dlfcn.h>
#include <fcntl.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>

namespace {

using open_function = int (*)(const char*, int, ...);

int refusal() {
  const char* text = std::getenv("QVR2MAT_UNNAMED_REFUSAL");
  return text != nullptr ? std::atoi(text) : EOPNOTSUPP;
}

int open_through(const char* name, const char* path, int flags, va_list rest) {
  if ((flags & O_TMPFILE) == O_TMPFILE) {
    errno = refusal();
    return -1;
  }
  const mode_t mode = (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(rest, mode_t) : 0;
  const auto next = reinterpret_cast<open_function>(dlsym(RTLD_NEXT, name));
  return next(path, flags, mode);
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  va_list rest;
  va_start(rest, flags);
  const int fd = open_through("open", path, flags, rest);
  va_end(rest);
  return fd;
}

int open64(const char* path, int flags, ...) {
  va_list rest;
  va_start(rest, flags);
  const int fd = open_through("open64", path, flags, rest);
  va_end(rest);
  return fd;
}
}
