// Values to stored samples, the reverse of sample_kernels.h: the judgement
// of each value (whether the format holds it exactly, or within half a step
// for scaled codes) and its encoding into the block's little-endian bytes.
// Values come as any of the types front ends hold (double, float, the stored
// integer types, bytes of bits), read with a stride in elements so that an
// array in any order is taken where it lies.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "case_sizes.h"
#include "le_bytes.h"
#include "write_status.h"

// How one channel's values become stored elements.
struct sample_encoding {
  std::int32_t format;
  bool codes;   // scaled: the values are the codes themselves
  double low;   // scaled: the channel's range, and its step
  double high;  //   (high - low) / 65535, as the decoding works it out
  double scale;
};

namespace encoding_detail {

template <typename T>
constexpr bool held_whole_by(std::int32_t format, bool codes) {
  switch (format) {
    case format_i8: return std::is_same<T, std::int8_t>::value;
    case format_i16: return std::is_same<T, std::int8_t>::value || std::is_same<T, std::int16_t>::value;
    case format_f32: return std::is_same<T, float>::value || std::is_integral<T>::value;
    case format_scaled_u16: return codes && std::is_same<T, std::uint16_t>::value;
    default: return false;
  }
}

// A value's fault in a format that holds integers from low to high.
inline write_fault integer_fault(double v, double low, double high) {
  if (!std::isfinite(v)) return write_fault::value_not_finite;
  if (v < low || v > high || v != std::trunc(v)) return write_fault::value_not_integer;
  return write_fault::none;
}

inline write_fault value_fault(const sample_encoding& e, double v) {
  switch (e.format) {
    case format_i8: return integer_fault(v, -128, 127);
    case format_i16: return integer_fault(v, -32768, 32767);
    case format_f32:
      if (std::isfinite(v) && std::isinf(static_cast<float>(v))) return write_fault::value_beyond_float32;
      return write_fault::none;
    case format_scaled_u16:
      if (!std::isfinite(v)) return write_fault::value_not_finite;
      if (e.codes) return v < 0 || v > 65535 || v != std::trunc(v) ? write_fault::code_not_held : write_fault::none;
      return v < e.low || v > e.high ? write_fault::value_outside_range : write_fault::none;
    case format_bitmap:
      if (!std::isfinite(v)) return write_fault::value_not_finite;
      return v == 0 || v == 1 ? write_fault::none : write_fault::value_not_bit;
    default: return write_fault::bad_format;
  }
}

// The code whose decoding, scale * u + low in double precision, lies
// nearest to v (the lower of two as near).
inline std::uint16_t nearest_code(const sample_encoding& e, double v) {
  if (!(e.scale > 0)) return 0;
  double guess = std::nearbyint((v - e.low) / e.scale);
  if (!(guess >= 0)) guess = 0;
  if (guess > 65535) guess = 65535;
  auto u = static_cast<std::int32_t>(guess);
  const auto distance = [&](std::int32_t c) { return std::fabs(e.scale * static_cast<double>(c) + e.low - v); };
  double best = distance(u);
  for (const std::int32_t c : {u - 1, u + 1}) {
    if (c < 0 || c > 65535) continue;
    const double d = distance(c);
    if (d < best || (d == best && c < u)) {
      best = d;
      u = c;
    }
  }
  return static_cast<std::uint16_t>(u);
}

}  // namespace encoding_detail

// The first of n values (p[0], p[stride], ...) that the encoding refuses,
// or n; `why` says what is wrong with it.
template <typename T>
std::int64_t first_refused(const sample_encoding& e, const T* p, std::ptrdiff_t stride, std::int64_t n,
                           write_fault& why) {
  if (encoding_detail::held_whole_by<T>(e.format, e.codes)) return n;
  for (std::int64_t i = 0; i < n; ++i) {
    const write_fault f = encoding_detail::value_fault(e, static_cast<double>(p[i * stride]));
    if (f != write_fault::none) {
      why = f;
      return i;
    }
  }
  return n;
}

namespace encoding_detail {

// Whether `held` holds for every value, judged without a branch for each
// value so that a long run costs its reading.
template <typename T, typename Held>
bool every_value(const T* p, std::ptrdiff_t stride, std::int64_t n, Held held) {
  bool ok = true;
  for (std::int64_t i = 0; i < n; ++i) ok = ok & held(static_cast<double>(p[i * stride]));
  return ok;
}

inline bool finite_value(double v) { return std::fabs(v) <= std::numeric_limits<double>::max(); }

// An integer from low to high (NaN is none).
inline bool integer_within(double v, double low, double high) {
  const bool in = v >= low && v <= high;
  const double t = in ? v : 0.0;
  return in & (static_cast<double>(static_cast<std::int32_t>(t)) == t);
}

}  // namespace encoding_detail

// Whether the encoding takes every one of n values: what first_refused
// finds, at the cost of one reading, for the runs that hold no refusal.
template <typename T>
bool all_held(const sample_encoding& e, const T* p, std::ptrdiff_t stride, std::int64_t n) {
  using namespace encoding_detail;
  if (held_whole_by<T>(e.format, e.codes)) return true;
  const auto integers = [&](double low, double high) {
    return every_value(p, stride, n, [=](double v) { return integer_within(v, low, high); });
  };
  switch (e.format) {
    case format_i8: return integers(-128, 127);
    case format_i16: return integers(-32768, 32767);
    case format_f32:
      // A finite value that float32 would take to an infinity is refused.
      return every_value(p, stride, n, [](double v) {
        return !(finite_value(v) &&
                 std::fabs(static_cast<float>(finite_value(v) ? v : 0.0)) > std::numeric_limits<float>::max());
      });
    case format_scaled_u16:
      if (e.codes) return integers(0, 65535);
      return every_value(p, stride, n, [&e](double v) { return finite_value(v) & (v >= e.low) & (v <= e.high); });
    case format_bitmap: return every_value(p, stride, n, [](double v) { return (v == 0) | (v == 1); });
    default: return n == 0;
  }
}

// Widens [low, high] to hold every value that is not a NaN.
template <typename T>
void widen_range(const T* p, std::ptrdiff_t stride, std::int64_t n, double& low, double& high) {
  double lo = low;
  double hi = high;
  for (std::int64_t i = 0; i < n; ++i) {
    const double v = static_cast<double>(p[i * stride]);
    lo = v < lo ? v : lo;
    hi = v > hi ? v : hi;
  }
  low = lo;
  high = hi;
}

// Encodes n values, already judged, into n elements at out (not bitmaps).
template <typename T>
void encode_elements(const sample_encoding& e, const T* p, std::ptrdiff_t stride, std::int64_t n, unsigned char* out) {
  switch (e.format) {
    case format_i8:
      for (std::int64_t i = 0; i < n; ++i) out[i] = static_cast<unsigned char>(static_cast<std::int8_t>(p[i * stride]));
      break;
    case format_i16:
      for (std::int64_t i = 0; i < n; ++i) {
        const auto v = static_cast<std::uint16_t>(static_cast<std::int16_t>(p[i * stride]));
        out[2 * i] = static_cast<unsigned char>(v);
        out[2 * i + 1] = static_cast<unsigned char>(v >> 8);
      }
      break;
    case format_f32:
      for (std::int64_t i = 0; i < n; ++i) store_le_f32(out + 4 * i, static_cast<float>(p[i * stride]));
      break;
    case format_scaled_u16:
      for (std::int64_t i = 0; i < n; ++i) {
        const std::uint16_t u = e.codes ? static_cast<std::uint16_t>(p[i * stride])
                                        : encoding_detail::nearest_code(e, static_cast<double>(p[i * stride]));
        out[2 * i] = static_cast<unsigned char>(u);
        out[2 * i + 1] = static_cast<unsigned char>(u >> 8);
      }
      break;
    default: break;
  }
}

// Sets bit first_bit + i of out (lowest bit of each byte first) for each of
// n values that is 1; out starts zeroed.
template <typename T>
void encode_bits(const T* p, std::ptrdiff_t stride, std::int64_t n, std::int64_t first_bit, unsigned char* out) {
  for (std::int64_t i = 0; i < n; ++i) {
    if (p[i * stride] == T{0}) continue;
    const std::int64_t bit = first_bit + i;
    out[bit / 8] = static_cast<unsigned char>(out[bit / 8] | (1u << (bit % 8)));
  }
}

// encode_elements and widen_range in one pass over the values.
template <typename T>
void encode_and_widen(const sample_encoding& e, const T* p, std::ptrdiff_t stride, std::int64_t n, unsigned char* out,
                      double& low, double& high) {
  if (e.format == format_i16 && !std::is_floating_point<T>::value) {
    T lo = std::numeric_limits<T>::max();
    T hi = std::numeric_limits<T>::lowest();
    for (std::int64_t i = 0; i < n; ++i) {
      const T x = p[i * stride];
      lo = x < lo ? x : lo;
      hi = x > hi ? x : hi;
      const auto v = static_cast<std::uint16_t>(static_cast<std::int16_t>(x));
      out[2 * i] = static_cast<unsigned char>(v);
      out[2 * i + 1] = static_cast<unsigned char>(v >> 8);
    }
    if (n > 0) {
      low = static_cast<double>(lo) < low ? static_cast<double>(lo) : low;
      high = static_cast<double>(hi) > high ? static_cast<double>(hi) : high;
    }
    return;
  }
  encode_elements(e, p, stride, n, out);
  widen_range(p, stride, n, low, high);
}
