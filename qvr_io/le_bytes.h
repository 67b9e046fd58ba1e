// Little-endian numbers to and from bytes. Files are little-endian whatever
// the host is; these assemble each number from its bytes and never cast a
// pointer into a buffer, so alignment and host byte order do not matter
// (compilers turn the pattern into a single load on a little-endian host).
#pragma once

#include <cstdint>
#include <cstring>

inline std::uint16_t load_le_u16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

inline std::uint32_t load_le_u32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

inline std::uint64_t load_le_u64(const unsigned char* p) {
  return static_cast<std::uint64_t>(load_le_u32(p)) | static_cast<std::uint64_t>(load_le_u32(p + 4)) << 32;
}

inline std::int16_t load_le_i16(const unsigned char* p) { return static_cast<std::int16_t>(load_le_u16(p)); }

inline std::int32_t load_le_i32(const unsigned char* p) { return static_cast<std::int32_t>(load_le_u32(p)); }

inline float load_le_f32(const unsigned char* p) {
  const std::uint32_t bits = load_le_u32(p);
  float v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

inline double load_le_f64(const unsigned char* p) {
  const std::uint64_t bits = load_le_u64(p);
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

inline void store_le_u32(unsigned char* p, std::uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
  p[2] = static_cast<unsigned char>(v >> 16);
  p[3] = static_cast<unsigned char>(v >> 24);
}

inline void store_le_u64(unsigned char* p, std::uint64_t v) {
  store_le_u32(p, static_cast<std::uint32_t>(v));
  store_le_u32(p + 4, static_cast<std::uint32_t>(v >> 32));
}

inline void store_le_i32(unsigned char* p, std::int32_t v) { store_le_u32(p, static_cast<std::uint32_t>(v)); }

inline void store_le_f32(unsigned char* p, float v) {
  std::uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  store_le_u32(p, bits);
}

inline void store_le_f64(unsigned char* p, double v) {
  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  store_le_u64(p, bits);
}
