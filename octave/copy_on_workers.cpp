/*
 * Cuts a large copy into 1 MiB pieces that the runner hands out by index; each call works out its
 * own range from the shared copy_work, so the pieces never overlap.
 */
#include "copy_on_workers.h"

#include <cstring>

namespace {

constexpr std::size_t piece_bytes = std::size_t{1} << 20;

struct copy_work {
  unsigned char* to;
  const unsigned char* from;
  std::size_t bytes;
};

void copy_piece(void* context, std::size_t index, std::size_t) {
  const auto& work = *static_cast<const copy_work*>(context);
  const std::size_t begin = index * piece_bytes;
  const std::size_t left = work.bytes - begin;
  std::memcpy(work.to + begin, work.from + begin, left < piece_bytes ? left : piece_bytes);
}

}  // namespace

void copy_on_workers(void* to, const void* from, std::size_t bytes, const task_runner* runner) {
  if (runner == nullptr || runner->workers < 2 || bytes < threaded_copy_from) {
    if (bytes > 0) std::memcpy(to, from, bytes);
    return;
  }
  copy_work work{static_cast<unsigned char*>(to), static_cast<const unsigned char*>(from), bytes};
  // Rounds up: 5 MiB and one byte make 6 pieces, the last of one byte.
  runner->run((bytes + piece_bytes - 1) / piece_bytes, runner->workers, &copy_piece, &work);
}
