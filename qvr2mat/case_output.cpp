#include "case_output.h"

#include <cstdint>

#include "case_judgement.h"
#include "case_sizes.h"
#include "case_texts.h"
#include "recall_judgement.h"
#include "release_texts.h"

namespace {

// The samples as values of T, window after window; what the reads came to.
template <typename T>
case_read_result stream_samples(qvr_case_cursor& cursor, std::int64_t offset, std::int64_t remaining, mat_writer& out,
                                case_output_context& context) {
  const qvr_details& d = cursor.record();
  case_reader<T> reader(d, cursor.block(), offset, remaining, context.pipeline.plan(), values_of(context.type));
  const std::int64_t samples = sample_count(d);
  const std::int64_t block_bytes = saturating_mul(stored_element_count(d), element_size(d.format));
  context.pipeline.stream(reader, samples, out, [&](std::int64_t done) {
    const double share = samples > 0 ? static_cast<double>(done) / static_cast<double>(samples) : 1.0;
    context.bytes_done(offset + static_cast<std::int64_t>(share * static_cast<double>(block_bytes)));
  });
  return reader.result();
}

case_read_result stream_as(mat_precision precision, qvr_case_cursor& cursor, std::int64_t offset,
                           std::int64_t remaining, mat_writer& out, case_output_context& context) {
  switch (precision) {
    case mat_precision::float32: return stream_samples<float>(cursor, offset, remaining, out, context);
    case mat_precision::int16: return stream_samples<std::int16_t>(cursor, offset, remaining, out, context);
    case mat_precision::uint16: return stream_samples<std::uint16_t>(cursor, offset, remaining, out, context);
    case mat_precision::uint8: return stream_samples<std::uint8_t>(cursor, offset, remaining, out, context);
    case mat_precision::float64:
    case mat_precision::int32: break;
  }
  return stream_samples<double>(cursor, offset, remaining, out, context);
}

// The channels' ranges that scale stored codes, as the header holds them:
// one a channel, or one for a whole ensemble.
void ranges_into(mat_writer& out, const qvr_details& d, const std::string& suffix) {
  const std::int32_t n = stored_channel_count(d.nchan);
  out.row("xmin" + suffix, d.chan_min, n);
  out.row("xmax" + suffix, d.chan_max, n);
}

}  // namespace

case_written write_case(qvr_case_cursor& cursor, const std::string& suffix, mat_writer& out,
                        case_output_context& context) {
  const qvr_details& d = cursor.record();
  const release_texts& texts = texts_for(context.release);
  const std::int64_t offset = cursor.block_offset();
  // What the index pass judged: a file cut since then reads short of it,
  // whenever the cut came.
  const std::int64_t remaining = context.file_size - offset;
  const case_read_result expected = expected_read(d, remaining);

  // Length by channels times realisations: the module's array, column order
  // unchanged, whatever its number of sizes.
  const mat_precision precision = sample_precision(d, context.type);
  out.matrix_header("x" + suffix, d.length, static_cast<std::int32_t>(mat_columns(d)), precision);
  if (!out.ok()) return case_written::output_failed;
  const case_read_result read = stream_as(precision, cursor, offset, remaining, out, context);
  if (!out.ok()) return case_written::output_failed;

  const read_judgement after = judge_read(expected, read);
  if (after.short_read_note && !after.unreadable) {
    context.err.case_message(context.file_label, cursor.case_number(), zeros_text(d, read.elements_read));
    ++context.losses;
  }
  if (after.unreadable) {
    context.err.case_message(context.file_label, cursor.case_number(), message_text_of(texts.reading_data));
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
