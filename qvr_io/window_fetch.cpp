#include "window_fetch.h"

#include <algorithm>
#include <cstring>
#include <utility>

source_read range_recorder::read_at(void* context, std::int64_t offset, unsigned char* into, std::int64_t bytes) {
  auto& self = *static_cast<range_recorder*>(context);
  if (offset < 0 || bytes <= 0) return {0, 0};
  if (self.size_ >= 0) {
    if (offset >= self.size_) return {0, 0};
    if (bytes > self.size_ - offset) bytes = self.size_ - offset;
  }
  self.asked_.push_back({offset, bytes});
  std::memset(into, 0, static_cast<std::size_t>(bytes));
  return {bytes, 0};
}

std::vector<byte_range> range_recorder::ranges() const {
  std::vector<byte_range> sorted = asked_;
  std::sort(sorted.begin(), sorted.end(), [](const byte_range& a, const byte_range& b) { return a.offset < b.offset; });
  std::vector<byte_range> joined;
  for (const byte_range& r : sorted) {
    if (!joined.empty() && r.offset <= joined.back().offset + joined.back().bytes) {
      const std::int64_t end = std::max(joined.back().offset + joined.back().bytes, r.offset + r.bytes);
      joined.back().bytes = end - joined.back().offset;
    } else {
      joined.push_back(r);
    }
  }
  return joined;
}

fetched_ranges::fetched_ranges(const byte_source& behind, std::vector<byte_range> ranges,
                               std::vector<unsigned char> bytes)
    : behind_(behind), ranges_(std::move(ranges)), bytes_(std::move(bytes)) {
  std::int64_t at = 0;
  for (const byte_range& r : ranges_) {
    at_.push_back(at);
    at += r.bytes;
  }
}

source_read fetched_ranges::read_at(void* context, std::int64_t offset, unsigned char* into, std::int64_t bytes) {
  auto& self = *static_cast<const fetched_ranges*>(context);
  // Cut at the end as the first pass was, so that a read up to the end is
  // served from what was fetched.
  const std::int64_t size = source_size(self.behind_);
  if (size >= 0 && bytes > size - offset) bytes = size > offset ? size - offset : 0;
  if (bytes <= 0) return {0, 0};
  // The last range starting at or before the offset.
  const auto after = std::upper_bound(self.ranges_.begin(), self.ranges_.end(), offset,
                                      [](std::int64_t o, const byte_range& r) { return o < r.offset; });
  if (after != self.ranges_.begin()) {
    const auto k = static_cast<std::size_t>(after - self.ranges_.begin()) - 1;
    const byte_range& r = self.ranges_[k];
    if (offset + bytes <= r.offset + r.bytes) {
      std::memcpy(into, self.bytes_.data() + self.at_[k] + (offset - r.offset), static_cast<std::size_t>(bytes));
      return {bytes, 0};
    }
  }
  return read_source(self.behind_, offset, into, bytes);
}
