#include "case_judgement.h"

#include "case_sizes.h"
#include "console.h"
#include "release_texts.h"

namespace {

constexpr std::int64_t most_mat_columns = INT32_MAX;  // a level-4 header's column count is 32 bits

}  // namespace

std::int64_t mat_columns(const qvr_details& details) { return saturating_mul(details.nchan, details.nrlzns); }

std::int64_t mat_sample_bytes(const qvr_details& details) {
  return saturating_mul(sample_count(details), static_cast<std::int64_t>(sizeof(double)));
}

case_judgement judge_case(const qvr_details& details, std::int64_t remaining, qvr_release release) {
  const release_texts& texts = texts_for(release);
  case_judgement j{false, "", false, {0, 0}};
  if (!samples_fit_host(details)) {  // the module's own test
    j.refusal = module_text(texts.case_too_large);
    return j;
  }
  if (mat_columns(details) > most_mat_columns) {
    j.refusal = std::to_string(details.nchan) + " channels x " + std::to_string(details.nrlzns) +
                " realisations are " + std::to_string(mat_columns(details)) +
                " columns, more than a MAT level-4 variable holds (" + std::to_string(most_mat_columns) + ")";
    return j;
  }
  j.expected = expected_read(details, remaining);
  j.short_read = j.expected.short_read();
  if (j.expected.elements_read == 0) {
    j.refusal = module_text(texts.reading_data);
    return j;
  }
  j.convertible = true;
  return j;
}
