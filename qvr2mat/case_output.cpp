#include "case_output.h"

#include "case_judgement.h"
#include "case_sizes.h"
#include "case_texts.h"
#include "file_io.h"
#include "release_texts.h"

case_written write_case(const case_scanner& scan, const std::string& suffix, mat_writer& out,
                        case_output_context& context) {
  const qvr_details& d = scan.record();
  const release_texts& texts = texts_for(context.release);
  const std::int64_t offset = scan.block_offset();
  const std::int64_t remaining = context.input.size() - offset;
  const case_read_result expected = expected_read(d, remaining);

  // Length by channels times realisations: the module's array, column order
  // unchanged, whatever its number of sizes.
  const std::int64_t samples = sample_count(d);
  out.matrix_header("x" + suffix, d.length, static_cast<std::int32_t>(mat_columns(d)));
  if (!out.ok()) return case_written::output_failed;

  stream_source_state state{context.input.stream(), offset};
  const block_source source = stream_block_source(state);
  qvr_case_reader reader(d, source, offset, remaining, context.pipeline.plan());
  const std::int64_t block_bytes = saturating_mul(stored_element_count(d), element_size(d.format));
  context.pipeline.stream(reader, samples, out, [&](std::int64_t done) {
    const double share = samples > 0 ? static_cast<double>(done) / static_cast<double>(samples) : 1.0;
    context.bytes_done(offset + static_cast<std::int64_t>(share * static_cast<double>(block_bytes)));
  });
  // Reads through the stream itself (no pread here) moved it: back to the block.
  if (!source.concurrent) seek_to(context.input.stream(), offset);
  if (!out.ok()) return case_written::output_failed;

  // Fewer than expected: the file was cut shorter meanwhile, or a read failed.
  const case_read_result read = reader.result();
  if (read.short_read() && !expected.short_read())
    context.err.case_message(context.file_label, scan.case_number(), module_text(texts.short_read));
  if (read.elements_read == 0) {
    context.err.case_message(context.file_label, scan.case_number(), module_text(texts.reading_data));
    return case_written::unreadable;
  }

  if (has_three_sizes(d)) {
    const double dims[3] = {static_cast<double>(d.length), static_cast<double>(d.nchan),
                            static_cast<double>(d.nrlzns)};
    out.row("dims" + suffix, dims, 3);
  }
  out.text("c" + suffix, d.comment);
  out.scalar("i" + suffix, static_cast<double>(d.incr));
  out.text("dn" + suffix, d.domain_name);
  out.text("cn" + suffix, channel_name_text(d).c_str());
  out.scalar("ds" + suffix, static_cast<double>(d.start));
  return out.ok() ? case_written::done : case_written::output_failed;
}
