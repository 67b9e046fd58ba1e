#include "decode.h"

#include <cstdint>
#include <cstring>

#include "case_data.h"
#include "case_sizes.h"
#include "le_bytes.h"
#include "module_state.h"
#include "output_array.h"
#include "qvr_release.h"
#include "text_field.h"

namespace {

// One conversion kernel per stored type: element k of the buffer to a double.
struct from_i8 {
  static double at(const unsigned char* b, std::int64_t k) { return static_cast<std::int8_t>(b[k]); }
};
struct from_le_i16 {
  static double at(const unsigned char* b, std::int64_t k) { return load_le_i16(b + 2 * k); }
};
struct from_le_f32 {
  static double at(const unsigned char* b, std::int64_t k) { return load_le_f32(b + 4 * k); }
};
struct from_le_u16 {
  static double at(const unsigned char* b, std::int64_t k) { return load_le_u16(b + 2 * k); }
};

// Elements [begin, end) of the output from the buffer, which holds `held`
// elements; the ones past it were never read and stand as zero bytes.
template <typename Kernel>
void convert_run(double* out, const unsigned char* buffer, std::int64_t held, std::int64_t begin,
                 std::int64_t end) {
  const std::int64_t stored_end = end < held ? end : held;
  std::int64_t k = begin;
  for (; k < stored_end; ++k) out[k] = Kernel::at(buffer, k);
  for (; k < end; ++k) out[k] = 0.0;
}

template <typename Kernel>
void convert_scaled_run(double* out, const unsigned char* buffer, std::int64_t held, std::int64_t begin,
                        std::int64_t end, double scale, double offset) {
  const std::int64_t stored_end = end < held ? end : held;
  std::int64_t k = begin;
  for (; k < stored_end; ++k) out[k] = scale * Kernel::at(buffer, k) + offset;
  for (; k < end; ++k) out[k] = offset;
}

// Sample k is bit k mod 8 of byte k div 8, lowest bit first.
void convert_bitmap(double* out, const unsigned char* bytes, std::int64_t held_bytes, std::int64_t samples) {
  const std::int64_t whole = samples / 8;
  std::int64_t k = 0;
  for (std::int64_t i = 0; i < whole; ++i) {
    const unsigned byte = i < held_bytes ? bytes[i] : 0u;
    for (unsigned bit = 0; bit < 8; ++bit) out[k++] = (byte >> bit) & 1u;
  }
  const unsigned last = whole < held_bytes ? bytes[whole] : 0u;
  for (unsigned bit = 0; k < samples; ++bit) out[k++] = (last >> bit) & 1u;
}

void decode_samples(const qvr_details& d, double* out, const unsigned char* buffer) {
  const std::int64_t held = qvr_data_elements;
  const std::int64_t samples = sample_count(d);
  switch (d.format) {
    case 1: convert_run<from_i8>(out, buffer, held, 0, samples); break;
    case 2: convert_run<from_le_i16>(out, buffer, held, 0, samples); break;
    case 4: convert_run<from_le_f32>(out, buffer, held, 0, samples); break;
    case -1: convert_bitmap(out, buffer, held, samples); break;
    case -2: {
      // Each channel has its own range; an ensemble stores one, in slot 0.
      const std::int64_t length = d.length;
      std::int64_t k = 0;
      for (std::int64_t r = 0; r < realisations(d); ++r) {
        for (std::int32_t c = 0; c < d.nchan; ++c, k += length) {
          const std::int32_t slot = d.nchan > static_cast<std::int32_t>(max_stored_channels) ? 0 : c;
          const double scale = (d.chan_max[slot] - d.chan_min[slot]) / 65535.0;
          convert_scaled_run<from_le_u16>(out, buffer, held, k, k + length, scale, d.chan_min[slot]);
        }
      }
      break;
    }
    default: break;  // not a sample format: nothing was read, nothing to write
  }
}

}  // namespace

bool output_fits_host(const qvr_details& details) {
  const std::int64_t samples = sample_count(details);
  constexpr std::uint64_t max_bytes = SIZE_MAX < static_cast<std::uint64_t>(INT64_MAX)
                                          ? static_cast<std::uint64_t>(SIZE_MAX)
                                          : static_cast<std::uint64_t>(INT64_MAX);
  return samples < saturated_size &&
         static_cast<std::uint64_t>(samples) <= max_bytes / sizeof(double);
}

mxArray* decode_qvr_case(const qvr_details& d) {
  // A version-3 case is given all three sizes unless it is a plain matrix,
  // so that no sample is lost whatever its dimension count says.
  const bool matrix = !release_knows_version_3 || (d.ndim == 2 && d.nrlzns <= 1);
  const mwSize dims[3] = {static_cast<mwSize>(d.length), static_cast<mwSize>(d.nchan),
                          static_cast<mwSize>(realisations(d))};
  mxArray* array = create_output_array(matrix ? 2 : 3, dims);
  mat_data = mxGetPr(array);

  unsigned char** buffer = sample_buffer_for(d.format);
  if (buffer != nullptr) {
    decode_samples(d, mat_data, *buffer);
    if (*buffer != nullptr) mxFree(*buffer);
    *buffer = nullptr;
  }
  return array;
}

mxArray* channel_name_text(const qvr_details& d) {
  constexpr std::size_t text_size = max_stored_channels * chan_name_size;  // 5120
  char* text = static_cast<char*>(mxCalloc(text_size, 1));
  std::size_t used = 0;
  const std::int32_t m = stored_channel_count(d.nchan);
  for (std::int32_t i = 0; i < m; ++i) {
    if (i > 0) text[used++] = '|';
    const std::size_t n = bounded_length(d.chan_name[i], chan_name_size - 1);
    std::memcpy(text + used, d.chan_name[i], n);
    used += n;
  }
  text[used] = '\0';  // at most 64 * 79 + 63 = 5119 characters
  mxArray* result = mxCreateString(text);
  mxFree(text);
  return result;
}
