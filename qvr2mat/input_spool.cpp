/*
 * Copies a stream in pieces into a file that has no name left by the time the copying starts, and
 * hands its descriptor to the caller, who must close it. On a failure the descriptor is closed
 * here, which also frees the space.
 */
#include "input_spool.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "input_faults.h"

namespace {

constexpr std::size_t copy_piece_bytes = std::size_t{1} << 20;

int unnamed_file_in(const std::string& folder) {
  const int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  // Reached when O_TMPFILE fails for whatever reason. The folder /tmp gives
  // /tmp/.qvr2mat-in-XXXXXX, and mkostemp writes the real letters into `name` itself, so unlink
  // gets the right one.
  std::string name = folder + (folder.empty() || folder.back() == '/' ? "" : "/") + ".qvr2mat-in-XXXXXX";
  const int named = mkostemp(&name[0], O_CLOEXEC);
  if (named >= 0) unlink(name.c_str());
  return named;
}

// write may take fewer bytes than asked, so the rest is offered again; an interrupted call is
// simply repeated.
bool write_all(int fd, const unsigned char* bytes, std::size_t n) {
  while (n > 0) {
    const ssize_t done = write(fd, bytes, n);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return false;
    bytes += done;
    n -= static_cast<std::size_t>(done);
  }
  return true;
}

}  // namespace

int spool_stream(std::FILE* from, const std::string& folder, std::string& error) {
  const std::unique_ptr<unsigned char[]> piece(new unsigned char[copy_piece_bytes]);
  const int fd = unnamed_file_in(folder);
  if (fd < 0) {
    error = "cannot keep a copy of the stream in " + folder + ": " + std::strerror(errno);
    return -1;
  }
  for (;;) {
    const std::size_t got = std::fread(piece.get(), 1, copy_piece_bytes, from);
    if (got > 0 && !write_all(fd, piece.get(), got)) {
      error = "cannot keep a copy of the stream in " + folder + ": " + std::strerror(errno);
      close(fd);
      return -1;
    }
    // fread gives less than a full piece only at the end or on an error; ferror tells which after
    // the loop.
    if (got < copy_piece_bytes) break;
  }
  if (std::ferror(from)) {
    fault_report failed;
    failed.fault = input_fault::cannot_read;
    failed.error = errno;
    error = fault_text(failed);
    close(fd);
    return -1;
  }
  return fd;
}

std::string spool_folder_without_output() {
  const char* dir = std::getenv("TMPDIR");
  return dir != nullptr && dir[0] != '\0' ? dir : "/tmp";
}
