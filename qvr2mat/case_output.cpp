#include "case_output.h"

#include <cstdint>

#include "case_judgement.h"
#include "case_sizes.h"
#include "case_texts.h"
#include "case_windows.h"
#include "message_text.h"
#include "recall_judgement.h"
#include "release_texts.h"

namespace {

// The samples as values of T, window after window; false where the index
// refused to read them.
template <typename T>
bool stream_samples(case_windows& windows, const qvr_details& d, std::int64_t offset, mat_writer& out,
                    case_output_context& context) {
  const std::int64_t samples = sample_count(d);
  const std::int64_t block_bytes = stored_block_bytes(d);
  return context.pipeline.template stream<T>(
      [&](std::int64_t first, std::int64_t count, T* window) { return windows.read(first, count, window); }, samples,
      out,
      [&](std::int64_t done) {
        const double share = samples > 0 ? static_cast<double>(done) / static_cast<double>(samples) : 1.0;
        context.bytes_done(offset + static_cast<std::int64_t>(share * static_cast<double>(block_bytes)));
      });
}

// 8-bit codes as stored go out as 16-bit integers, level 4 having no 8-bit
// signed type: each window is read as bytes into its upper half, then
// widened from the front, where no value is overwritten before it is read.
bool stream_widened_codes(case_windows& windows, const qvr_details& d, std::int64_t offset, mat_writer& out,
                          case_output_context& context) {
  const std::int64_t samples = sample_count(d);
  const std::int64_t block_bytes = stored_block_bytes(d);
  return context.pipeline.template stream<std::int16_t>(
      [&](std::int64_t first, std::int64_t count, std::int16_t* window) {
        auto* codes = reinterpret_cast<std::int8_t*>(window) + count;
        if (!windows.read(first, count, codes)) return false;
        for (std::int64_t i = 0; i < count; ++i) window[i] = codes[i];
        return true;
      },
      samples, out,
      [&](std::int64_t done) {
        const double share = samples > 0 ? static_cast<double>(done) / static_cast<double>(samples) : 1.0;
        context.bytes_done(offset + static_cast<std::int64_t>(share * static_cast<double>(block_bytes)));
      });
}

bool stream_as(mat_precision precision, case_windows& windows, const qvr_details& d, std::int64_t offset,
               mat_writer& out, case_output_context& context) {
  switch (precision) {
    case mat_precision::float32: return stream_samples<float>(windows, d, offset, out, context);
    case mat_precision::int16:
      if (d.format == format_i8) return stream_widened_codes(windows, d, offset, out, context);
      return stream_samples<std::int16_t>(windows, d, offset, out, context);
    case mat_precision::uint16: return stream_samples<std::uint16_t>(windows, d, offset, out, context);
    case mat_precision::uint8: return stream_samples<std::uint8_t>(windows, d, offset, out, context);
    case mat_precision::float64:
    case mat_precision::int32: break;
  }
  return stream_samples<double>(windows, d, offset, out, context);
}

// The channels' ranges that scale stored codes, as the header holds them:
// one a channel, or one for a whole ensemble.
void ranges_into(mat_writer& out, const qvr_details& d, const std::string& suffix) {
  const std::int32_t n = stored_channel_count(d.nchan);
  out.row("xmin" + suffix, d.chan_min, n);
  out.row("xmax" + suffix, d.chan_max, n);
}

}  // namespace

case_written write_case(std::size_t index, const std::string& suffix, mat_writer& out, case_output_context& context) {
  qvr_details d;
  context.file.fill(index, d);
  const auto number = static_cast<std::uint32_t>(index + 1);
  const std::int64_t offset = context.file.entry(index).block_offset;

  // Length by channels times realisations: the module's array, column order
  // unchanged, whatever its number of sizes.
  const mat_precision precision = sample_precision(d, context.type);
  out.matrix_header("x" + suffix, d.length, static_cast<std::int32_t>(mat_columns(d)), precision);
  if (!out.ok()) return case_written::output_failed;
  case_windows windows(context.file, index, context.source, context.pipeline.plan(), kind_of(context.type));
  const bool had = stream_as(precision, windows, d, offset, out, context);
  if (!out.ok()) return case_written::output_failed;

  // What the index judged: a file cut since then reads short of it,
  // whenever the cut came.
  const read_judgement after = judge_read(context.file.held_elements(index), windows.result());
  if (had && after.short_read_note && !after.unreadable) {
    context.err.case_message(context.file_label, number, cut_short_text(d, windows.zero_values()));
    ++context.losses;
  }
  if (!had || after.unreadable) {
    context.err.case_message(context.file_label, number, message_text_of(texts_for(context.release).reading_data));
    return case_written::unreadable;
  }

  if (has_three_sizes(d)) {
    const double dims[3] = {static_cast<double>(d.length), static_cast<double>(d.nchan), static_cast<double>(d.nrlzns)};
    out.row("dims" + suffix, dims, 3);
  }
  if (has_scaling_ranges(d, context.type)) ranges_into(out, d, suffix);
  out.text("c" + suffix, d.comment);
  out.scalar("i" + suffix, static_cast<double>(d.incr));
  out.text("dn" + suffix, d.domain_name);
  char names[channel_name_text_size];
  channel_name_text(d, names);
  out.text("cn" + suffix, names);
  out.scalar("ds" + suffix, static_cast<double>(d.start));
  return out.ok() ? case_written::done : case_written::output_failed;
}
