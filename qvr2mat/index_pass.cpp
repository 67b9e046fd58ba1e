/*
 * Turns the headers of an indexed file into the counts, case ranges and messages a run needs
 * before it writes. judge_index goes through the cases once in file order, warning about channels
 * for every case but judging only the wanted ones, and then settles how the headers ended. That
 * ending decides the wording for wanted cases past the last header, which is why they are reported
 * after the loop. The messages go to the console as they arise, while the totals are gathered in
 * the returned file_index.
 */
#include "index_pass.h"

#include "case_judgement.h"
#include "case_notes.h"
#include "case_sizes.h"
#include "message_text.h"
#include "release_texts.h"
#include "sample_types.h"
#include "text_sink.h"

namespace {

// Compares before adding, so that the sum itself cannot overflow: with b at 10, any a above
// saturated_size - 10 gives saturated_size. This holds for sizes that are not negative.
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

// Needs k in rising order: 1, 2, 3, 5 become the ranges 1-3 and 5-5.
void add_to_convert(file_index& index, std::uint32_t k) {
  if (!index.to_convert.empty() && index.to_convert.back().last + 1 == k) {
    index.to_convert.back().last = k;
  } else {
    index.to_convert.push_back({k, k});
  }
}

}  // namespace

// The sink appends the warning to `joined`; when nothing was written there, the caller takes the
// empty text as no warning.
std::string many_channels_text(const qvr_details& details, qvr_release release) {
  std::string joined;
  warn_many_channels(details, release, collecting_sink<std::string>{joined});
  return message_text_of(joined.c_str());
}

file_index judge_index(const indexed_file& file, const fault_report& opened, const run_options& options, console& err) {
  file_index index;
  const std::string input = options.input_name();
  // Without an index there are no cases to judge: not_qvr is set, every count stays zero, and
  // wanted cases are not reported one by one.
  if (opened.fault != input_fault::none) {
    err.message(input, fault_text(opened));
    index.not_qvr = true;
    return index;
  }
  index.cases = static_cast<std::uint32_t>(file.size());
  qvr_details d;
  for (std::size_t at = 0; at < file.size(); ++at) {
    const auto k = static_cast<std::uint32_t>(at + 1);
    // Filled for unwanted cases as well, since the channel warning below is given for them too.
    file.fill(at, d);
    const std::string many_channels = many_channels_text(d, options.release);
    if (!many_channels.empty()) err.case_message(input, k, many_channels);
    const bool wanted = options.cases.contains(k);
    if (const char* refusal = file.not_carried(at)) {
      // The module's scan cannot pass such a case: the headers end here,
      // for the index and for every case after it.
      if (wanted) {
        err.case_message(input, k,
                         "not converted: VMS files do not carry its sample format, and no case after it can be "
                         "found (" +
                             message_text_of(refusal) + ")");
        ++index.failed;
        index.unconverted.push_back(k);
      }
      continue;
    }
    if (!wanted) continue;
    const case_judgement j = judge_case(file, at, d, options.release);
    if (j.convertible) {
      // A short case is still converted: it counts in short_cases and in convertible, not in
      // failed.
      if (j.short_read) {
        err.case_message(input, k, cut_short_text(d, file.missing_values(at)));
        ++index.short_cases;
      }
      ++index.convertible;
      index.sample_bytes = saturating_add(index.sample_bytes, mat_sample_bytes(d, options.type));
      add_to_convert(index, k);
    } else {
      err.case_message(input, k, "not converted: " + j.refusal);
      ++index.failed;
      index.unconverted.push_back(k);
    }
  }

  // Only the last case is asked. If it was refused, that explains the end of the headers, so the
  // fault of the file's end is neither reported nor counted as damage.
  const char* refusal = file.size() > 0 ? file.not_carried(file.size() - 1) : nullptr;
  if (refusal == nullptr && file.end().fault != input_fault::none) {
    err.case_message(input, file.end_case(), fault_text(file.end()));
    index.headers_damaged = true;
  }
  // A recall of a case past the end fails as the module's scan fails there.
  const std::string where = refusal != nullptr ? "no case after case " + std::to_string(index.cases) + " can be found"
                            : index.headers_damaged ? "the headers end after case " + std::to_string(index.cases)
                                                    : "the file holds " + cases_text(index.cases);
  report_missing(options, index, where,
                 message_text_of(refusal != nullptr ? refusal : texts_for(options.release).error_reading_file), err);
  // Widened to 64 bits before the sum; a missing range 6-7 adds 2. These cases are not put in
  // `unconverted`.
  for (const case_range& r : options.cases.beyond(index.cases))
    index.failed += static_cast<std::uint64_t>(r.last) - r.first + 1;
  return index;
}
