#include "file_store.h"

#include <fcntl.h>
#include <linux/falloc.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "output_names.h"
#include "temporary_files.h"

namespace {

// Small variables go through the stream's buffer; a window of samples is
// written by the system straight from the program's memory.
constexpr std::size_t stream_buffer_bytes = std::size_t{1} << 20;

// Moves `from` onto `to` only where nothing is there, atomically where the
// file system can (no window between a check and the rename).
bool rename_without_replacing(const char* from, const char* to) {
#ifdef RENAME_NOREPLACE
  if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
#endif
  // A link fails where the name is taken; then the temporary's name goes.
  if (link(from, to) != 0) return false;
  unlink(from);
  return true;
}

std::string reason(int error_number) { return std::strerror(error_number); }

// The file's blocks set aside before the writing: a file system then writes
// into allocated extents (about a third faster for large files on ext4), and
// a disk without room says so before anything is converted. Where the file
// system cannot, nothing is lost but the speed.
bool set_room_aside(int fd, std::int64_t bytes, int& error_number) {
  if (bytes <= 0 || fallocate(fd, 0, 0, static_cast<off_t>(bytes)) == 0) return true;
  error_number = errno;
  return error_number == EOPNOTSUPP || error_number == ENOSYS || error_number == EINVAL;
}

}  // namespace

file_store::file_store() {
  const mode_t mask = umask(0);
  umask(mask);
  file_mode_ = 0666u & ~static_cast<unsigned>(mask);
}

output_target file_store::inspect(const std::string& name, const std::string& input) {
  struct stat out;
  if (stat(name.c_str(), &out) != 0) return output_target::absent;
  struct stat in;
  if (stat(input.c_str(), &in) == 0 && in.st_dev == out.st_dev && in.st_ino == out.st_ino)
    return output_target::the_input;
  return S_ISREG(out.st_mode) ? output_target::existing_file : output_target::not_a_file;
}

std::FILE* file_store::begin(const std::string& name, std::int64_t expected_bytes, std::string& error) {
  const std::string folder = folder_of(name);
  std::string temporary = (folder == "/" ? "" : folder) + "/." + leaf_of(name) + ".XXXXXX";
  const int fd = temporary_files::of_process().create(temporary);
  if (fd < 0) {
    error = "cannot create a temporary file in " + folder + ": " + reason(errno);
    return nullptr;
  }
  // mkstemp makes the file private; the output gets what any new file gets.
  // Where that is refused the output stays private, which loses nothing.
  (void)fchmod(fd, static_cast<mode_t>(file_mode_));
  int room_error = 0;
  if (!set_room_aside(fd, expected_bytes, room_error)) {
    error = "cannot write: " + reason(room_error);
    close(fd);
    temporary_files::of_process().settle(temporary, [&] { return unlink(temporary.c_str()) == 0; });
    return nullptr;
  }
  std::FILE* stream = fdopen(fd, "wb");
  if (stream == nullptr) {
    error = "cannot write " + temporary + ": " + reason(errno);
    close(fd);
    temporary_files::of_process().settle(temporary, [&] { return unlink(temporary.c_str()) == 0; });
    return nullptr;
  }
  std::setvbuf(stream, nullptr, _IOFBF, stream_buffer_bytes);
  temporaries_[stream] = temporary;
  return stream;
}

bool file_store::finish(std::FILE* stream, const std::string& name, bool replace, std::string& error) {
  const std::string temporary = temporaries_[stream];
  temporaries_.erase(stream);
  errno = 0;
  bool flushed = std::fflush(stream) == 0 && !std::ferror(stream);
  // Room set aside past what was written goes.
  if (flushed) {
    const off_t written = ftello(stream);
    flushed = written >= 0 && ftruncate(fileno(stream), written) == 0;
  }
  const int flush_error = errno;
  errno = 0;
  const bool closed = std::fclose(stream) == 0;
  const int close_error = errno;
  if (!flushed || !closed) {
    const int e = !flushed ? flush_error : close_error;
    error = "cannot write: " + (e != 0 ? reason(e) : std::string("the stream reported an error"));
    temporary_files::of_process().settle(temporary, [&] { return unlink(temporary.c_str()) == 0; });
    return false;
  }
  int rename_error = 0;
  const bool placed = temporary_files::of_process().settle(temporary, [&] {
    const bool done = replace ? std::rename(temporary.c_str(), name.c_str()) == 0
                              : rename_without_replacing(temporary.c_str(), name.c_str());
    if (!done) {
      rename_error = errno;
      unlink(temporary.c_str());
    }
    return done;
  });
  if (!placed) {
    error = rename_error == EEXIST ? "already exists (-f overwrites it)"
                                   : "cannot put the output in place: " + reason(rename_error);
    return false;
  }
  return true;
}

void file_store::abandon(std::FILE* stream) {
  const std::string temporary = temporaries_[stream];
  temporaries_.erase(stream);
  std::fclose(stream);
  temporary_files::of_process().settle(temporary, [&] { return unlink(temporary.c_str()) == 0; });
}
