// Copying a few bytes exactly, without a call into the C library: a header's
// texts are mostly a few bytes long, and for those the call and its size
// dispatch cost more than the copy. Only [0, n) of `to` is written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

struct sixteen_bytes {
  unsigned char b[16];
};

inline void copy_short(void* to, const void* from, std::size_t n) {
  auto* d = static_cast<unsigned char*>(to);
  const auto* s = static_cast<const unsigned char*>(from);
  // Two pieces of a fixed size that overlap in the middle cover any n from
  // that size to twice it; the compiler makes each a single load and store.
  const auto pair = [d, s, n](auto piece) {
    decltype(piece) head;
    decltype(piece) tail;
    std::memcpy(&head, s, sizeof head);
    std::memcpy(&tail, s + n - sizeof tail, sizeof tail);
    std::memcpy(d, &head, sizeof head);
    std::memcpy(d + n - sizeof tail, &tail, sizeof tail);
  };
  if (n >= 8) {
    if (n <= 16) return pair(std::uint64_t{});
    if (n <= 32) return pair(sixteen_bytes{});
    std::memcpy(d, s, n);
    return;
  }
  if (n >= 4) return pair(std::uint32_t{});
  if (n >= 2) return pair(std::uint16_t{});
  if (n == 1) d[0] = s[0];
}
