#include "case_output.h"

#include "case_judgement.h"
#include "case_sizes.h"
#include "case_texts.h"
#include "recall_judgement.h"
#include "release_texts.h"

case_written write_case(qvr_case_cursor& cursor, const std::string& suffix, mat_writer& out,
                        case_output_context& context) {
  const qvr_details& d = cursor.record();
  const release_texts& texts = texts_for(context.release);
  const std::int64_t offset = cursor.block_offset();
  const std::int64_t remaining = context.input.size() - offset;
  const case_read_result expected = expected_read(d, remaining);

  // Length by channels times realisations: the module's array, column order
  // unchanged, whatever its number of sizes.
  const std::int64_t samples = sample_count(d);
  out.matrix_header("x" + suffix, d.length, static_cast<std::int32_t>(mat_columns(d)));
  if (!out.ok()) return case_written::output_failed;

  qvr_case_reader reader(d, cursor.block(), offset, remaining, context.pipeline.plan());
  const std::int64_t block_bytes = saturating_mul(stored_element_count(d), element_size(d.format));
  context.pipeline.stream(reader, samples, out, [&](std::int64_t done) {
    const double share = samples > 0 ? static_cast<double>(done) / static_cast<double>(samples) : 1.0;
    context.bytes_done(offset + static_cast<std::int64_t>(share * static_cast<double>(block_bytes)));
  });
  if (!out.ok()) return case_written::output_failed;

  const read_judgement after = judge_read(expected, reader.result());
  if (after.short_read_note && !after.unreadable) {
    context.err.case_message(context.file_label, cursor.case_number(), zeros_text(d, reader.result().elements_read));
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
  out.text("c" + suffix, d.comment);
  out.scalar("i" + suffix, static_cast<double>(d.incr));
  out.text("dn" + suffix, d.domain_name);
  char names[channel_name_text_size];
  channel_name_text(d, names);
  out.text("cn" + suffix, names);
  out.scalar("ds" + suffix, static_cast<double>(d.start));
  return out.ok() ? case_written::done : case_written::output_failed;
}
