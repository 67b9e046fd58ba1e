// Sizes of a case's data, in 64-bit arithmetic. Counts from a header are
// non-negative 32-bit values (the reader refuses negative ones), but their
// products need not fit even 64 bits: every product saturates at
// saturated_size, which no file or memory can hold.
#pragma once

#include <cstdint>

#include "qvr_details.h"
#include "qvr_release.h"

constexpr std::int64_t saturated_size = INT64_MAX;

constexpr std::int64_t saturating_mul(std::int64_t a, std::int64_t b) {
  std::int64_t product = 0;
  if (a < 0 || b < 0) return 0;
  return __builtin_mul_overflow(a, b, &product) ? saturated_size : product;
}

// Stored element size in bytes: the magnitude of the format code.
constexpr std::int64_t element_size(std::int32_t format) {
  return format < 0 ? -static_cast<std::int64_t>(format) : format;
}

constexpr bool is_sample_format(std::int32_t format) {
  return format == 1 || format == 2 || format == 4 || format == -2 || format == -1;
}

constexpr std::int64_t realisations(const qvr_details& d) {
  return release_knows_version_3 ? d.nrlzns : 1;
}

// N: every sample of the case, all channels and realisations.
constexpr std::int64_t sample_count(const qvr_details& d) {
  return saturating_mul(saturating_mul(realisations(d), d.nchan), d.length);
}

// BITMAP packs eight samples to a byte.
constexpr std::int64_t bitmap_bytes(std::int64_t samples) {
  return samples / 8 + (samples % 8 != 0 ? 1 : 0);
}

// Stored elements of a native block; 0 for a code that is not a sample format.
constexpr std::int64_t native_element_count(const qvr_details& d) {
  if (!is_sample_format(d.format)) return 0;
  const std::int64_t n = sample_count(d);
  return d.format == -1 ? bitmap_bytes(n) : n;
}

// Bytes of a native block.
constexpr std::int64_t native_block_bytes(const qvr_details& d) {
  return saturating_mul(native_element_count(d), element_size(d.format));
}

// A VMS channel run: its samples, then filler up to the next 512-byte boundary.
constexpr std::int64_t vms_block_size = 512;

constexpr std::int64_t vms_run_data_bytes(const qvr_details& d) {
  return saturating_mul(element_size(d.format), d.length);
}

constexpr std::int64_t vms_run_filler_bytes(const qvr_details& d) {
  const std::int64_t r = vms_run_data_bytes(d) % vms_block_size;
  return r > 0 ? vms_block_size - r : 0;
}
