/*
 * Maps the requested type, and for stored values the case's format, to the precision written, the
 * kind of values read and the bytes they take. sample_precision() and kind_of() must agree, since
 * one describes the values the other asks for.
 */
#include "sample_types.h"

#include "case_sizes.h"

mat_precision sample_precision(const qvr_details& details, sample_type type) {
  switch (type) {
    case sample_type::as_double: break;
    case sample_type::as_single: return mat_precision::float32;
    case sample_type::as_stored:
      switch (details.format) {
        // Level 4 has no signed 8-bit type: int16 is the smallest that holds them.
        case format_i8:
        case format_i16: return mat_precision::int16;
        case format_f32: return mat_precision::float32;
        case format_scaled_u16: return mat_precision::uint16;
        case format_bitmap: return mat_precision::uint8;
        default: break;
      }
      break;
  }
  return mat_precision::float64;
}

value_kind kind_of(sample_type type) {
  switch (type) {
    case sample_type::as_double: break;
    case sample_type::as_single: return value_kind::float32;
    case sample_type::as_stored: return value_kind::stored;
  }
  return value_kind::float64;
}

bool has_scaling_ranges(const qvr_details& details, sample_type type) {
  return type == sample_type::as_stored && details.format == format_scaled_u16;
}

// 1000 samples of format_i8 take 2000 bytes as stored, since they widen to int16, and 8000 as
// doubles; a product too large for the type saturates instead of overflowing.
std::int64_t mat_sample_bytes(const qvr_details& details, sample_type type) {
  return saturating_mul(sample_count(details),
                        static_cast<std::int64_t>(mat_element_bytes(sample_precision(details, type))));
}
