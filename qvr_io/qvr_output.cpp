/*
 * Writes a QVR file so that its name shows either the old content or the finished new one. Opening
 * picks one of three ways: an existing file to append to, an unnamed file, or a temporary name
 * beside the target. Writes then go straight to the descriptor at given offsets while a shared end
 * mark follows the furthest byte. Commit trims the file to that mark and gives it its name;
 * abandon undoes whatever the current state says is still pending. Platform differences sit in
 * small helpers that report failure through errno, which callers turn into a status.
 */
#include "qvr_output.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#ifdef _WIN32
#include <io.h>
#include <process.h>
#include <windows.h>
#else
#include <sys/file.h>
#include <unistd.h>
#endif

#include "case_cursor.h"
#include "case_sizes.h"
#include "qvr_details.h"
#include "stream_walk.h"

namespace {

#ifdef _WIN32
int process_id() { return _getpid(); }
int close_fd(int fd) { return _close(fd); }
int open_new_exclusive(const char* name) {
  return _open(name, _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
}
int open_existing(const char* name) { return _open(name, _O_RDWR | _O_BINARY); }
// The stream gets a duplicate descriptor, so closing the stream leaves fd open for the writes that
// follow. Where no stream can be made, the duplicate is closed here.
std::FILE* reader_over(int fd) {
  const int copy = _dup(fd);
  std::FILE* f = copy < 0 ? nullptr : _fdopen(copy, "rb");
  if (f == nullptr && copy >= 0) _close(copy);
  return f;
}
// Each write names its offset, so that threads writing at once do not move
// one another's file position.
bool write_all_at(int fd, std::int64_t offset, const unsigned char* bytes, std::int64_t n) {
  const HANDLE file = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  if (file == INVALID_HANDLE_VALUE) {
    errno = EBADF;
    return false;
  }
  while (n > 0) {
    // WriteFile counts in 32 bits, so at most 1 GiB goes in one call: 2.5 GiB takes at least three
    // rounds.
    const DWORD step = n > (std::int64_t{1} << 30) ? (DWORD{1} << 30) : static_cast<DWORD>(n);
    OVERLAPPED at{};
    // The offset travels as two 32-bit halves: 5 GiB is OffsetHigh 1 and Offset 1 GiB.
    at.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(offset));
    at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
    DWORD wrote = 0;
    if (!WriteFile(file, bytes, step, &wrote, &at) || wrote == 0) {
      const DWORD error = GetLastError();
      errno = error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL ? ENOSPC : EIO;
      return false;
    }
    bytes += wrote;
    offset += wrote;
    n -= wrote;
  }
  return true;
}
bool set_size(int fd, std::int64_t size) {
  // _chsize_s returns the error code itself, so it is stored where callers look for it.
  errno = _chsize_s(fd, size);
  return errno == 0;
}
std::int64_t size_of(int fd) {
  struct _stat64 st;
  return _fstat64(fd, &st) == 0 ? static_cast<std::int64_t>(st.st_size) : -1;
}
bool exists(const char* name) {
  struct _stat64 st;
  return _stat64(name, &st) == 0;
}
bool put_in_place(const char* from, const char* to) {
  if (MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
  errno = EACCES;
  return false;
}
bool lock_for_append(int) { return true; }
#else
int process_id() { return static_cast<int>(getpid()); }
int close_fd(int fd) { return close(fd); }
int open_new_exclusive(const char* name) { return ::open(name, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666); }
int open_existing(const char* name) { return ::open(name, O_RDWR | O_CLOEXEC); }
std::FILE* reader_over(int fd) {
  const int copy = dup(fd);
  std::FILE* f = copy < 0 ? nullptr : fdopen(copy, "rb");
  if (f == nullptr && copy >= 0) close(copy);
  return f;
}
bool write_all_at(int fd, std::int64_t offset, const unsigned char* bytes, std::int64_t n) {
  while (n > 0) {
    const std::size_t step = n > (std::int64_t{1} << 30) ? (std::size_t{1} << 30) : static_cast<std::size_t>(n);
    const ssize_t wrote = pwrite(fd, bytes, step, static_cast<off_t>(offset));
    // A call interrupted by a signal before it wrote anything is simply repeated.
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      // A write of zero bytes sets no errno, so one is supplied for the status.
      if (wrote == 0) errno = ENOSPC;
      return false;
    }
    bytes += wrote;
    offset += wrote;
    n -= wrote;
  }
  return true;
}
bool set_size(int fd, std::int64_t size) { return ftruncate(fd, static_cast<off_t>(size)) == 0; }
std::int64_t size_of(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 ? static_cast<std::int64_t>(st.st_size) : -1;
}
// lstat looks at the name itself, so a symbolic link whose target is gone counts as existing: an
// append to it then fails to open instead of creating a file.
bool exists(const char* name) {
  struct stat st;
  return lstat(name, &st) == 0;
}
bool put_in_place(const char* from, const char* to) { return std::rename(from, to) == 0; }
// Two writers appending at once would interleave their cases.
bool lock_for_append(int fd) { return flock(fd, LOCK_EX | LOCK_NB) == 0; }
#endif

write_status system_fault(write_fault fault, int error) {
  write_status s = write_refusal(fault);
  // A failure that left errno at zero is reported as EIO, so the status always carries an error
  // number.
  s.system_error = error != 0 ? error : EIO;
  return s;
}

#if defined(O_TMPFILE) && !defined(_WIN32)
// The folder an unnamed file is made in, where it will take its name.
std::string folder_of(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  if (slash == std::string::npos) return ".";
  // "out/a.qvr" gives "out" and "/a.qvr" gives "/"; cutting at the slash in the second case would
  // leave an empty name.
  return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}
#endif

// A name beside the target that no one else uses: a leading dot keeps it
// out of listings, and it ends in ".part" so that no one takes it for data.
std::string temporary_name(const std::string& path, unsigned attempt) {
  const std::size_t slash = path.find_last_of("/\\");
  const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string leaf = slash == std::string::npos ? path : path.substr(slash + 1);
  static unsigned counter = 0;
  char tag[64];
  // The counter grows with every call and the attempt is added to it, so a first round of attempts
  // uses 1, 3, 5 and no number comes twice.
  std::snprintf(tag, sizeof tag, ".%d-%lx-%u.part", process_id(), static_cast<unsigned long>(std::time(nullptr)),
                ++counter + attempt);
  return folder + "." + leaf + tag;
}

int create_named_temporary(const std::string& path, std::string& temp) {
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    temp = temporary_name(path, attempt);
    const int fd = open_new_exclusive(temp.c_str());
    // Only a name already taken is worth another attempt; any other error returns at once, with
    // errno intact for the caller.
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

}  // namespace

write_status judge_for_append(std::FILE* file, std::int64_t file_size, std::int64_t& cases) {
  cases = 0;
  // Walks as the release that knows version 3, so files holding such cases can be appended to as
  // well.
  stream_walk walk(file, qvr_release::v05_05);
  qvr_case_cursor& cursor = walk.cursor();
  std::int64_t end = 0;
  for (;;) {
    const case_step step = cursor.next();
    // A read that failed is no end of the file: nothing is appended to
    // what could not be read whole.
    if (step == case_step::end_of_file && cursor.read_error() == 0) break;
    if (step == case_step::end_of_file) return write_refusal(write_fault::append_damaged);
    // A first header that is refused means a foreign file; a refusal further on means a damaged
    // one, reported with its case number in size.
    if (step == case_step::header_rejected && cursor.case_number() == 1)
      return write_refusal(write_fault::append_not_qvr);
    write_status damaged = write_refusal(write_fault::append_damaged);
    damaged.size = cursor.case_number();
    // A VMS case of a format VMS files do not carry has no known length.
    if (step != case_step::ready || cursor.block_offset() < 0) return damaged;
    const std::int64_t bytes = stored_block_bytes(cursor.record());
    // Compared by subtraction, so that a huge block length is refused before it is ever added to
    // an offset.
    if (bytes > file_size - cursor.block_offset()) return damaged;
    end = cursor.block_offset() + bytes;
    ++cases;
  }
  if (end != file_size) {
    // Bytes too few for a header after the last case.
    write_status s = write_refusal(cases == 0 ? write_fault::append_not_qvr : write_fault::append_damaged);
    s.size = cases + 1;
    return s;
  }
  return {};
}

write_status qvr_output::open(const char* path, output_mode mode) {
  // An output still open from an earlier call is dropped first, which makes the object reusable.
  abandon();
  path_ = path;
  if (mode == output_mode::append && exists(path)) {
    errno = 0;
    const int fd = open_existing(path);
    if (fd < 0) return system_fault(write_fault::cannot_open, errno);
    if (!lock_for_append(fd)) {
      close_fd(fd);
      return write_refusal(write_fault::append_busy);
    }
    fd_ = fd;
    const std::int64_t size = size_of(fd);
    std::int64_t cases = 0;
    write_status judged = size < 0 ? system_fault(write_fault::cannot_open, errno) : write_status{};
    // An empty file has no cases to judge and is accepted as it is.
    if (judged.ok() && size > 0) {
      std::FILE* reader = reader_over(fd);
      judged =
          reader == nullptr ? system_fault(write_fault::cannot_open, errno) : judge_for_append(reader, size, cases);
      if (reader != nullptr) std::fclose(reader);
    }
    if (!judged.ok()) {
      // Only the descriptor is closed: a file that was refused keeps its length and content.
      close_handles();
      return judged;
    }
    // Set only after the judging, because abandon cuts an appending file back to kept_size_, which
    // before this point does not hold this file's length.
    appending_ = true;
    kept_size_ = size;
    end_ = size;
    return {};
  }

  int fd = -1;
  errno = 0;
#if defined(O_TMPFILE) && !defined(_WIN32)
  // A file with no name until it is complete: a process killed on the way
  // leaves nothing behind, not even a temporary name.
  fd = ::open(folder_of(path_).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
  unnamed_ = fd >= 0;
#endif
  // Reached with no descriptor where unnamed files are not available or the folder's file system
  // refuses them.
  if (fd < 0) fd = create_named_temporary(path_, temp_path_);
  if (fd < 0) {
    const int error = errno;
    temp_path_.clear();
    return system_fault(write_fault::cannot_create, error);
  }
  fd_ = fd;
#ifndef _WIN32
  // A file replaced keeps who may read it.
  struct stat st;
  if (stat(path, &st) == 0 && S_ISREG(st.st_mode)) {
    const int kept = fchmod(fd, st.st_mode & 07777);
    (void)kept;
  }
#endif
  end_ = 0;
  return {};
}

write_status qvr_output::write_at(std::int64_t offset, const void* bytes, std::int64_t n) {
  if (fd_ < 0) return write_refusal(write_fault::writer_closed);
  errno = 0;
  if (!write_all_at(fd_, offset, static_cast<const unsigned char*>(bytes), n))
    return system_fault(write_fault::write_failed, errno);
  // Raises the end to the furthest byte written, whichever thread finishes first. With the end at
  // 100, a write of 200..300 that lands first sets 300, and the write of 100..200 then leaves it
  // alone. A failed exchange reloads `now`, so the test is made afresh.
  std::int64_t now = end_.load(std::memory_order_relaxed);
  while (offset + n > now && !end_.compare_exchange_weak(now, offset + n, std::memory_order_relaxed)) {
  }
  return {};
}

write_status qvr_output::resize(std::int64_t size) {
  if (fd_ < 0) return write_refusal(write_fault::writer_closed);
  errno = 0;
  if (!set_size(fd_, size)) return system_fault(write_fault::write_failed, errno);
  // A plain store that may lower the end, unlike write_at; a write running at the same time could
  // have its raise lost, so callers must not overlap the two.
  end_ = size;
  return {};
}

write_status qvr_output::commit() {
  if (fd_ < 0) return write_refusal(write_fault::writer_closed);
  write_status done;
  // The file holds exactly what was written: a case dropped at the end is
  // cut off, and nothing of an earlier, longer file stays.
  if (size_of(fd_) != end_) done = resize(end_);
  if (!done.ok()) {
    abandon();
    return done;
  }
  // Appended bytes are already in the file, so closing it is all that is left; clearing appending_
  // keeps a later abandon from cutting them off.
  if (appending_) {
    errno = 0;
    const bool closed = close_fd(fd_) == 0;
    fd_ = -1;
    appending_ = false;
    if (!closed) return system_fault(write_fault::write_failed, errno);
    return {};
  }
#if defined(O_TMPFILE) && !defined(_WIN32)
  if (unnamed_) {
    char self[64];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd_);
    errno = 0;
    // Following the link is what gives the open file itself a name, rather than the entry under
    // /proc. This succeeds only where the target name is free.
    if (linkat(AT_FDCWD, self, AT_FDCWD, path_.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      unnamed_ = false;
    } else if (errno == EEXIST) {
      // An existing file is replaced in one step: the new one gets a name of
      // its own first, then takes the old one's.
      for (unsigned attempt = 0; attempt < 100 && unnamed_; ++attempt) {
        // The name stays in temp_path_ after a successful link, which sends the file through the
        // same replacing move below as one created under a temporary name.
        temp_path_ = temporary_name(path_, attempt);
        if (linkat(AT_FDCWD, self, AT_FDCWD, temp_path_.c_str(), AT_SYMLINK_FOLLOW) == 0) {
          unnamed_ = false;
        } else if (errno != EEXIST) {
          break;
        }
      }
      if (unnamed_) temp_path_.clear();
    }
    if (unnamed_) {
      // Saved first, since the calls inside abandon can overwrite errno.
      const int error = errno;
      abandon();
      return system_fault(write_fault::cannot_finish, error);
    }
  }
#endif
  errno = 0;
  const bool closed = close_fd(fd_) == 0;
  const int close_error = errno;
  // Cleared whether or not the close succeeded, so that abandon does not close the same descriptor
  // number again. A file under a temporary name is closed before the move, so a failed close
  // leaves the old file in place.
  fd_ = -1;
  if (!closed) {
    abandon();
    return system_fault(write_fault::cannot_finish, close_error);
  }
  if (!temp_path_.empty()) {
    errno = 0;
    if (!put_in_place(temp_path_.c_str(), path_.c_str())) {
      const int error = errno;
      abandon();
      return system_fault(write_fault::cannot_finish, error);
    }
    temp_path_.clear();
  }
  return {};
}

void qvr_output::close_handles() {
  if (fd_ >= 0) close_fd(fd_);
  fd_ = -1;
}

void qvr_output::abandon() {
  // The cut needs the descriptor, so it comes before the close; the temporary name is removed
  // after it. An unnamed file disappears with its last descriptor. After a successful commit none
  // of these states is set, and the destructor's call changes nothing on disk.
  if (appending_ && fd_ >= 0) {
    const bool cut = set_size(fd_, kept_size_);
    (void)cut;
  }
  close_handles();
  if (!temp_path_.empty()) std::remove(temp_path_.c_str());
  temp_path_.clear();
  unnamed_ = false;
  appending_ = false;
  end_ = 0;
}
