#include "file_store.h"

#include <fcntl.h>
#include <linux/falloc.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <random>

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

// A file without a name is reached for linking through the process's own
// descriptors in /proc (linkat's AT_EMPTY_PATH asks a privilege of most
// users).
std::string descriptor_path(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// False where /proc is not there to link through (a chroot, say): the file
// could be written but never named, so a named temporary serves instead.
bool linkable(int fd) {
  struct stat by_descriptor;
  struct stat by_path;
  return fstat(fd, &by_descriptor) == 0 && stat(descriptor_path(fd).c_str(), &by_path) == 0 &&
         by_descriptor.st_dev == by_path.st_dev && by_descriptor.st_ino == by_path.st_ino;
}

// The longest name a file of `folder` may have.
std::size_t longest_name_in(const std::string& folder) {
  const long most = pathconf(folder.c_str(), _PC_NAME_MAX);
  return most > 0 ? static_cast<std::size_t>(most) : std::size_t{NAME_MAX};
}

// The dot, the dot after the name and six letters that a temporary adds to it.
constexpr std::size_t hidden_name_extra = 8;

// `FOLDER/.NAME.`: as much of the output's name as leaves room for what a
// temporary adds, cut before a character, not inside one (a byte 10xxxxxx
// of UTF-8 continues one).
std::string hidden_prefix(const std::string& name) {
  const std::string folder = folder_of(name);
  std::string leaf = leaf_of(name);
  const std::size_t most = longest_name_in(folder);
  if (most > hidden_name_extra && leaf.size() > most - hidden_name_extra) {
    std::size_t cut = most - hidden_name_extra;
    while (cut > 0 && (static_cast<unsigned char>(leaf[cut]) & 0xc0u) == 0x80u) --cut;
    leaf.resize(cut);
  }
  return (folder == "/" ? "" : folder) + "/." + leaf + ".";
}

// `.NAME.XXXXXX` beside `name`, as mkstemp names its files.
std::string hidden_name(const std::string& name) {
  static constexpr char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  static std::mt19937 pick{std::random_device{}()};
  std::uniform_int_distribution<std::size_t> letter(0, sizeof letters - 2);
  std::string hidden = hidden_prefix(name);
  for (int i = 0; i < 6; ++i) hidden.push_back(letters[letter(pick)]);
  return hidden;
}

// Gives the file of `fd`, which has no name, the name `name`. False with
// errno set (EEXIST where the name is taken and not to be replaced).
bool link_into_place(int fd, const std::string& name, bool replace) {
  const std::string from = descriptor_path(fd);
  if (linkat(AT_FDCWD, from.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
  if (errno != EEXIST || !replace) return false;
  // A link never replaces a file: the output takes a hidden name first,
  // which is renamed over the old file. A kill between the two leaves the
  // complete output under the hidden name; an interrupt cannot come there.
  std::string hidden;
  for (int attempt = 1;; ++attempt) {
    hidden = hidden_name(name);
    if (linkat(AT_FDCWD, from.c_str(), AT_FDCWD, hidden.c_str(), AT_SYMLINK_FOLLOW) == 0) break;
    if (errno != EEXIST || attempt == 100) return false;
  }
  if (std::rename(hidden.c_str(), name.c_str()) == 0) return true;
  const int rename_error = errno;
  unlink(hidden.c_str());
  errno = rename_error;
  return false;
}

}  // namespace

file_store::file_store(temporary_kind kind) : kind_(kind) {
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

int file_store::create(const std::string& output, temporary& t, std::string& error) {
  const std::string folder = folder_of(output);
  if (kind_ == temporary_kind::unnamed_where_possible) {
    // Whatever the reason a file system refuses (EOPNOTSUPP, EISDIR from a
    // kernel that knows no O_TMPFILE, EINVAL), a named temporary is tried,
    // and where that fails too its reason is the one reported.
    const int fd = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, static_cast<mode_t>(file_mode_));
    if (fd >= 0 && linkable(fd)) {
      temporary_files::of_process().add_unnamed(output);
      return fd;
    }
    if (fd >= 0) close(fd);
  }
  t.name = hidden_prefix(output) + "XXXXXX";
  const int fd = temporary_files::of_process().create(t.name, output);
  if (fd < 0) {
    const int e = errno;
    error = e == ENOENT ? "the folder " + folder + " does not exist"
                        : "cannot make a file in the folder " + folder + ": " + reason(e);
  }
  return fd;
}

void file_store::remove(const temporary& t) {
  temporary_files::of_process().drop(t.output, [&] {
    if (!t.name.empty()) unlink(t.name.c_str());
  });
}

std::FILE* file_store::begin(const std::string& name, std::int64_t expected_bytes, std::string& error) {
  temporary t{name, ""};
  const int fd = create(name, t, error);
  if (fd < 0) return nullptr;
  // mkstemp makes the file private, and a folder's default ACL may give an
  // unnamed one other bits; the output gets what any new file gets. Where
  // that is refused the output stays as made, which loses nothing.
  (void)fchmod(fd, static_cast<mode_t>(file_mode_));
  int room_error = 0;
  if (!set_room_aside(fd, expected_bytes, room_error)) {
    error = "cannot write: " + reason(room_error);
    close(fd);
    remove(t);
    return nullptr;
  }
  std::FILE* stream = fdopen(fd, "wb");
  if (stream == nullptr) {
    error = "cannot write " + (t.name.empty() ? name : t.name) + ": " + reason(errno);
    close(fd);
    remove(t);
    return nullptr;
  }
  std::setvbuf(stream, nullptr, _IOFBF, stream_buffer_bytes);
  temporaries_[stream] = t;
  return stream;
}

finish_result file_store::finish(std::FILE* stream, const std::string& name, bool replace, std::string& error) {
  const temporary t = temporaries_[stream];
  temporaries_.erase(stream);
  const bool unnamed = t.name.empty();
  errno = 0;
  bool flushed = std::fflush(stream) == 0 && !std::ferror(stream);
  // Room set aside past what was written goes.
  if (flushed) {
    const off_t written = ftello(stream);
    flushed = written >= 0 && ftruncate(fileno(stream), written) == 0;
  }
  // A file without a name is linked only after its close succeeded (a
  // network file system reports write errors there), through a second
  // descriptor kept open for that.
  int link_fd = -1;
  if (flushed && unnamed) {
    link_fd = dup(fileno(stream));
    flushed = link_fd >= 0;
  }
  const int flush_error = errno;
  errno = 0;
  const bool closed = std::fclose(stream) == 0;
  const int close_error = errno;
  if (!flushed || !closed) {
    const int e = !flushed ? flush_error : close_error;
    error = "cannot write: " + (e != 0 ? reason(e) : std::string("the stream reported an error"));
    if (link_fd >= 0) close(link_fd);
    remove(t);
    return finish_result::failed;
  }
  int place_error = 0;
  const bool placed = temporary_files::of_process().place(t.output, [&] {
    bool done = false;
    if (unnamed)
      done = link_into_place(link_fd, name, replace);
    else
      done = replace ? std::rename(t.name.c_str(), name.c_str()) == 0
                     : rename_without_replacing(t.name.c_str(), name.c_str());
    if (!done) {
      place_error = errno;
      if (!unnamed) unlink(t.name.c_str());
    }
    return done;
  });
  if (link_fd >= 0) close(link_fd);
  if (!placed && place_error == EEXIST) {
    error = "already exists (-f overwrites it)";
    return finish_result::name_taken;
  }
  if (!placed) {
    error = "cannot put the output in place: " + reason(place_error);
    return finish_result::failed;
  }
  return finish_result::placed;
}

void file_store::abandon(std::FILE* stream) {
  const temporary t = temporaries_[stream];
  temporaries_.erase(stream);
  std::fclose(stream);
  remove(t);
}
