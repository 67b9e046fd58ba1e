#include "index_pass.h"

#include <cstring>

#include "case_judgement.h"
#include "case_sizes.h"
#include "case_scanner.h"
#include "case_texts.h"
#include "release_texts.h"
#include "header_report.h"
#include "text_sinks.h"

namespace {

std::int64_t saturating_add(std::int64_t a, std::int64_t b) { return a > saturated_size - b ? saturated_size : a + b; }

std::string many_channels_text(const release_texts& texts) {
  std::string joined;
  for (const char* line : texts.many_channels)
    if (line != nullptr) joined += line;
  return module_text(joined.c_str());
}

void report_missing(const run_options& options, const file_index& index, const char* text, console& err) {
  for (const case_range& r : options.cases.beyond(index.cases)) {
    const std::string which = r.first == r.last ? "case " + std::to_string(r.first)
                                                : "cases " + std::to_string(r.first) + "-" + std::to_string(r.last);
    err.message(options.input, which + ": " + module_text(text));
  }
}

}  // namespace

file_index index_cases(input_file& input, const run_options& options, console& err) {
  const release_texts& texts = texts_for(options.release);
  file_index index;
  index.file_size = input.size();
  case_scanner scan(input.stream(), options.release);
  bool refused = false;
  while (scan.next()) {
    const qvr_details& d = scan.record();
    const std::uint32_t k = scan.case_number();
    index.cases = k;
    if (d.nchan > static_cast<std::int32_t>(max_stored_channels))
      err.case_message(options.input, k, many_channels_text(texts));
    // "%3i: " and the comment, and a '|' before every entry but the first.
    index.comment_chars += comment_entry(k, "").size() + std::strlen(d.comment) + (k > 1 ? 1 : 0);

    const bool wanted = options.cases.contains(k);
    if (const char* refusal = scan.vms_refusal()) {
      // The module's scan cannot pass such a case: the headers end here,
      // for the index and for every case after it.
      index.refused_case = k;
      refused = true;
      if (wanted) {
        err.case_message(options.input, k, module_text(refusal));
        ++index.failed;
      }
      break;
    }
    if (wanted) {
      const case_judgement j = judge_case(d, index.file_size - scan.block_offset(), options.release);
      if (j.short_read) err.case_message(options.input, k, module_text(texts.short_read));
      if (j.convertible) {
        ++index.convertible;
        index.sample_bytes = saturating_add(index.sample_bytes, mat_sample_bytes(d));
        if (!index.to_convert.empty() && index.to_convert.back().last + 1 == k) {
          index.to_convert.back().last = k;
        } else {
          index.to_convert.push_back({k, k});
        }
      } else {
        err.case_message(options.input, k, j.refusal);
        ++index.failed;
      }
    }
    scan.skip();
  }

  if (!refused) {
    std::string rejection;
    report_header_status(scan.end_status(), scan.record(), options.release, capture_sink{rejection});
    if (!rejection.empty()) err.case_message(options.input, scan.case_number() + 1, module_text(rejection.c_str()));
  }
  // A recall of a case past the end fails as the module's scan fails there.
  const char* missing_text = refused ? scan.vms_refusal() : texts.error_reading_file;
  report_missing(options, index, missing_text, err);
  for (const case_range& r : options.cases.beyond(index.cases))
    index.failed += static_cast<std::uint64_t>(r.last) - r.first + 1;
  return index;
}
