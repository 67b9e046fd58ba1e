// Stored samples to a front end's numbers, one small kernel per stored type,
// named for what they read: little-endian (le) signed (s) or unsigned (u)
// integers of 8 or 16 bits, 32-bit floats (f32), or bits. Each converts a
// run of elements from a byte buffer into consecutive values of the output
// type: doubles for the module, and for other front ends single floats or
// the stored values at their own size. A value goes through double where it
// is scaled, so that a single float is the module's double rounded once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "le_bytes.h"

template <typename T>
void s8_to(const unsigned char* in, std::size_t n, T* out) {
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<T>(static_cast<std::int8_t>(in[i]));
}

template <typename T>
void les16_to(const unsigned char* in, std::size_t n, T* out) {
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<T>(load_le_i16(in + 2 * i));
}

template <typename T>
void lef32_to(const unsigned char* in, std::size_t n, T* out) {
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<T>(load_le_f32(in + 4 * i));
}

// The module's values of stored floats in the output type: for doubles the
// widening itself, for single floats the double rounded once. That is the
// stored float, but for a signalling NaN: the widening makes it quiet, so
// its quiet bit is set here as well (a compiler takes the widening and
// rounding back for no conversion at all, and keeps the stored bits).
template <typename T>
void lef32_as_double_to(const unsigned char* in, std::size_t n, T* out) {
  lef32_to(in, n, out);
}

template <>
inline void lef32_as_double_to<float>(const unsigned char* in, std::size_t n, float* out) {
  constexpr std::uint32_t exponent = 0x7f800000u;
  constexpr std::uint32_t fraction = 0x007fffffu;
  constexpr std::uint32_t quiet = 0x00400000u;
  for (std::size_t i = 0; i < n; ++i) {
    std::uint32_t bits = load_le_u32(in + 4 * i);
    const bool nan = (bits & exponent) == exponent && (bits & fraction) != 0;
    bits |= nan ? quiet : 0u;
    std::memcpy(out + i, &bits, sizeof bits);
  }
}

// The codes themselves, unscaled.
template <typename T>
void leu16_to(const unsigned char* in, std::size_t n, T* out) {
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<T>(load_le_u16(in + 2 * i));
}

// Unsigned 16-bit codes scaled into a channel's range: scale * u + offset.
template <typename T>
void leu16_scaled_to(const unsigned char* in, std::size_t n, double scale, double offset, T* out) {
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<T>(scale * load_le_u16(in + 2 * i) + offset);
}

// Bits first_bit .. first_bit + n - 1 of the bytes, lowest bit of each byte
// first: 1 for a set bit, 0 for a clear one.
template <typename T>
void bits_to(const unsigned char* in, std::size_t first_bit, std::size_t n, T* out) {
  std::size_t bit = first_bit;
  std::size_t i = 0;
  for (; i < n && bit % 8 != 0; ++i, ++bit) out[i] = static_cast<T>((in[bit / 8] >> (bit % 8)) & 1u);
  for (; i + 8 <= n; i += 8, bit += 8) {
    const unsigned byte = in[bit / 8];
    for (unsigned b = 0; b < 8; ++b) out[i + b] = static_cast<T>((byte >> b) & 1u);
  }
  for (; i < n; ++i, ++bit) out[i] = static_cast<T>((in[bit / 8] >> (bit % 8)) & 1u);
}

// Values of all-zero bits (the zeros a block cut short reads as, in every
// type) are a memset, which the C library does faster than any loop.
template <typename T>
void fill_values(T* out, std::size_t n, T value) {
  unsigned char bits[sizeof(T)];
  std::memcpy(bits, &value, sizeof value);
  bool zero_bits = true;
  for (const unsigned char b : bits) zero_bits = zero_bits && b == 0;
  if (zero_bits) {
    if (n > 0) std::memset(out, 0, n * sizeof(T));
    return;
  }
  for (std::size_t i = 0; i < n; ++i) out[i] = value;
}
