// Stored samples to doubles, one small kernel per stored type, named for
// what they read: little-endian (le) signed (s) or unsigned (u) integers of
// 8 or 16 bits, 32-bit floats (f32), or bits. Each converts a run of
// elements from a byte buffer into consecutive doubles.
#pragma once

#include <cstddef>
#include <cstdint>

#include "le_bytes.h"

inline void s8_to_doubles(const unsigned char* in, std::size_t n, double* out) {
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::int8_t>(in[i]);
}

inline void les16_to_doubles(const unsigned char* in, std::size_t n, double* out) {
  for (std::size_t i = 0; i < n; ++i) out[i] = load_le_i16(in + 2 * i);
}

inline void lef32_to_doubles(const unsigned char* in, std::size_t n, double* out) {
  for (std::size_t i = 0; i < n; ++i) out[i] = load_le_f32(in + 4 * i);
}

// Unsigned 16-bit codes scaled into a channel's range: scale * u + offset.
inline void leu16_scaled_to_doubles(const unsigned char* in, std::size_t n, double scale, double offset,
                                    double* out) {
  for (std::size_t i = 0; i < n; ++i) out[i] = scale * load_le_u16(in + 2 * i) + offset;
}

// Bits first_bit .. first_bit + n - 1 of the bytes, lowest bit of each byte
// first: 1.0 for a set bit, 0.0 for a clear one.
inline void bits_to_doubles(const unsigned char* in, std::size_t first_bit, std::size_t n, double* out) {
  std::size_t bit = first_bit;
  std::size_t i = 0;
  for (; i < n && bit % 8 != 0; ++i, ++bit) out[i] = (in[bit / 8] >> (bit % 8)) & 1u;
  for (; i + 8 <= n; i += 8, bit += 8) {
    const unsigned byte = in[bit / 8];
    for (unsigned b = 0; b < 8; ++b) out[i + b] = (byte >> b) & 1u;
  }
  for (; i < n; ++i, ++bit) out[i] = (in[bit / 8] >> (bit % 8)) & 1u;
}

inline void fill_doubles(double* out, std::size_t n, double value) {
  for (std::size_t i = 0; i < n; ++i) out[i] = value;
}
