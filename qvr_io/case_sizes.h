// Sizes of a case's data, in 64-bit arithmetic. Counts from a header are
// non-negative 32-bit values (the reader refuses negative ones), but their
// products need not fit even 64 bits: every product saturates at
// saturated_size, which no file or memory can hold.
//
// The record is one the header reader accepted: versions 1 and 2 (and every
// case of a release without version 3) have one realisation and two
// dimensions there, so the sizes need not know the release.
#pragma once

#include <cstddef>
#include <cstdint>

#include "qvr_details.h"

constexpr std::int64_t saturated_size = INT64_MAX;

constexpr std::int64_t saturating_mul(std::int64_t a, std::int64_t b) {
  if (a < 0 || b < 0) return 0;
  if (a != 0 && b > saturated_size / a) return saturated_size;
  return a * b;
}

// The sample formats, by their codes; the magnitude of a code is the size in
// bytes of one stored element.
enum sample_format : std::int32_t {
  format_i8 = 1,
  format_i16 = 2,
  format_f32 = 4,
  format_scaled_u16 = -2,
  format_bitmap = -1,
};

constexpr std::int64_t element_size(std::int32_t format) {
  return format < 0 ? -static_cast<std::int64_t>(format) : format;
}

constexpr bool is_sample_format(std::int32_t format) {
  return format == format_i8 || format == format_i16 || format == format_f32 || format == format_scaled_u16 ||
         format == format_bitmap;
}

// VMS files carry 16-bit integers and floats only.
constexpr bool vms_format_readable(std::int32_t format) { return format == format_i16 || format == format_f32; }

// N: every sample of the case, all channels and realisations; the number of
// doubles its array holds.
constexpr std::int64_t sample_count(const qvr_details& d) {
  return saturating_mul(saturating_mul(d.nrlzns, d.nchan), d.length);
}

// Whether the case's array of doubles can be addressed on this host at all:
// its byte count must fit both a size and a file offset.
constexpr bool samples_fit_host(const qvr_details& d) {
  constexpr std::uint64_t max_bytes = SIZE_MAX < static_cast<std::uint64_t>(INT64_MAX)
                                          ? static_cast<std::uint64_t>(SIZE_MAX)
                                          : static_cast<std::uint64_t>(INT64_MAX);
  const std::int64_t samples = sample_count(d);
  return samples < saturated_size && static_cast<std::uint64_t>(samples) <= max_bytes / sizeof(double);
}

// A version-3 case's array has all three sizes (length, channels,
// realisations) unless it is a plain matrix, so that no sample is lost
// whatever its dimension count says.
constexpr bool has_three_sizes(const qvr_details& d) { return !(d.ndim == 2 && d.nrlzns <= 1); }

// BITMAP packs eight samples to a byte.
constexpr std::int64_t bitmap_bytes(std::int64_t samples) { return samples / 8 + (samples % 8 != 0 ? 1 : 0); }

// Stored elements of a native block (bytes for BITMAP); 0 for a code that is
// not a sample format.
constexpr std::int64_t native_element_count(const qvr_details& d) {
  if (!is_sample_format(d.format)) return 0;
  const std::int64_t n = sample_count(d);
  return d.format == format_bitmap ? bitmap_bytes(n) : n;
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

constexpr std::int64_t vms_run_bytes(const qvr_details& d) {
  const std::int64_t data = vms_run_data_bytes(d);
  return data >= saturated_size - vms_block_size ? saturated_size : data + vms_run_filler_bytes(d);
}

// Stored elements a read of the case's block wants: every sample for a VMS
// case of a readable format (nothing otherwise), the native count else.
constexpr std::int64_t stored_element_count(const qvr_details& d) {
  if (d.version == 1) return vms_format_readable(d.format) ? saturating_mul(d.nchan, d.length) : 0;
  return native_element_count(d);
}

// Bytes of the case's data block as it lies in the file: a VMS case's
// channel runs with their filler (nothing for a format VMS files do not
// carry, whose length is not known), the native block else.
constexpr std::int64_t stored_block_bytes(const qvr_details& d) {
  if (d.version == 1) return vms_format_readable(d.format) ? saturating_mul(vms_run_bytes(d), d.nchan) : 0;
  return native_block_bytes(d);
}
