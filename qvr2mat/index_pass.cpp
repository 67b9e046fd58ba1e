#include "index_pass.h"
#include "stream_walk.h"

#include "case_judgement.h"
#include "case_sizes.h"
#include "case_walk.h"
#include "comment_entries.h"
#include "release_texts.h"
#include "sample_types.h"

namespace {

std::int64_t saturating_add(std::int64_t a, std::int64_t b) { return a > saturated_size - b ? saturated_size : a + b; }

std::string cases_text(std::uint64_t n) { return std::to_string(n) + (n == 1 ? " case" : " cases"); }

// Wanted cases past the last the file holds, each range said with how many
// it holds and where its headers end, then the module's text.
void report_missing(const run_options& options, const file_index& index, const std::string& where,
                    const std::string& text, console& err) {
  for (const case_range& r : options.cases.beyond(index.cases)) {
    const std::string which = r.first == r.last ? "case " + std::to_string(r.first)
                                                : "cases " + std::to_string(r.first) + "-" + std::to_string(r.last);
    err.message(options.input_name(), which + ": not converted: " + where + " (" + text + ")");
  }
}

void add_to_convert(file_index& index, std::uint32_t k) {
  if (!index.to_convert.empty() && index.to_convert.back().last + 1 == k) {
    index.to_convert.back().last = k;
  } else {
    index.to_convert.push_back({k, k});
  }
}

}  // namespace

file_index index_cases(input_file& input, const run_options& options, console& err) {
  const release_texts& texts = texts_for(options.release);
  file_index index;
  index.file_size = input.size();
  stream_walk walk(input.stream(), options.release);
  qvr_case_cursor& cursor = walk.cursor();
  comment_entries entries;
  const walk_end end = walk_cases(cursor, [&](qvr_case_cursor& c) {
    const qvr_details& d = c.record();
    const std::uint32_t k = c.case_number();
    index.cases = k;
    const std::string many_channels = many_channels_text(d, options.release);
    if (!many_channels.empty()) err.case_message(options.input_name(), k, many_channels);
    index.comment_chars += entries.count(k, d.comment);

    const bool wanted = options.cases.contains(k);
    if (c.step() == case_step::vms_format_not_carried) {
      // The module's scan cannot pass such a case: the headers end here,
      // for the index and for every case after it.
      index.refused_case = k;
      if (wanted) {
        err.case_message(options.input_name(), k,
                         "not converted: VMS files do not carry its sample format, and no case after it can be "
                         "found (" +
                             vms_refusal_text(c, options.release) + ")");
        ++index.failed;
        index.unconverted.push_back(k);
      }
      return true;
    }
    if (!wanted) return true;
    const case_judgement j = judge_case(d, index.file_size - c.block_offset(), options.release);
    if (j.convertible) {
      if (j.short_read) {
        err.case_message(options.input_name(), k, zeros_text(d, j.expected.elements_read));
        ++index.short_cases;
      }
      ++index.convertible;
      index.sample_bytes = saturating_add(index.sample_bytes, mat_sample_bytes(d, options.type));
      add_to_convert(index, k);
    } else {
      err.case_message(options.input_name(), k, "not converted: " + j.refusal);
      ++index.failed;
      index.unconverted.push_back(k);
    }
    return true;
  });

  const bool refused = end == walk_end::vms_refused;
  if (!refused) {
    switch (report_headers_end(cursor, index.file_size, options.release, err, options.input_name())) {
      case headers_end::clean: break;
      case headers_end::damaged: index.headers_damaged = true; break;
      case headers_end::not_qvr: index.not_qvr = true; break;
    }
  }
  // A recall of a case past the end fails as the module's scan fails there.
  if (index.not_qvr) return index;
  const std::string where = refused ? "no case after case " + std::to_string(index.cases) + " can be found"
                            : index.headers_damaged ? "the headers end after case " + std::to_string(index.cases)
                                                    : "the file holds " + cases_text(index.cases);
  report_missing(options, index, where,
                 refused ? vms_refusal_text(cursor, options.release) : message_text_of(texts.error_reading_file), err);
  for (const case_range& r : options.cases.beyond(index.cases))
    index.failed += static_cast<std::uint64_t>(r.last) - r.first + 1;
  return index;
}
