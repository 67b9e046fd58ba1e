// Transparent huge pages for a large block that is about to be written for
// the first time: one fault per 2 MiB instead of one per 4 KiB, which on a
// large block costs more than writing it. Only the 2 MiB-aligned interior
// of the block can be given to them; the advice is a hint, and a kernel
// without them ignores it.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>

inline void advise_huge_pages(void* block, std::size_t bytes) {
  constexpr std::uintptr_t huge_page = std::uintptr_t{1} << 21;
  const auto begin = reinterpret_cast<std::uintptr_t>(block);
  const std::uintptr_t end = begin + bytes;
  const std::uintptr_t first = (begin + huge_page - 1) & ~(huge_page - 1);
  const std::uintptr_t last = end & ~(huge_page - 1);
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

constexpr std::size_t worth_huge_pages = std::size_t{4} << 20;
