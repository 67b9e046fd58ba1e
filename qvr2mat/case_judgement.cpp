#include "case_judgement.h"

#include "case_sizes.h"
#include "console.h"
#include "recall_judgement.h"

namespace {

constexpr std::int64_t most_mat_columns = INT32_MAX;  // a level-4 header's column count is 32 bits

}  // namespace

std::int64_t mat_columns(const qvr_details& details) { return saturating_mul(details.nchan, details.nrlzns); }

std::int64_t mat_sample_bytes(const qvr_details& details) {
  return saturating_mul(sample_count(details), static_cast<std::int64_t>(sizeof(double)));
}

case_judgement judge_case(const qvr_details& details, std::int64_t remaining, qvr_release release) {
  // The module's judgement of a recall, with the MAT file's limit between
  // its two refusals: a case too large for the host is refused first.
  const recall_judgement recall = judge_recall(details, remaining);
  case_judgement j{false, "", false};
  if (recall.refusal == recall_refusal::case_too_large) {
    j.refusal = message_text_of(recall_refusal_text(recall.refusal, release));
    return j;
  }
  if (mat_columns(details) > most_mat_columns) {
    j.refusal = std::to_string(details.nchan) + " channels x " + std::to_string(details.nrlzns) +
                " realisations are " + std::to_string(mat_columns(details)) +
                " columns, more than a MAT level-4 variable holds (" + std::to_string(most_mat_columns) + ")";
    return j;
  }
  j.short_read = recall.short_read;
  if (recall.refusal != recall_refusal::none) {
    j.refusal = message_text_of(recall_refusal_text(recall.refusal, release));
    return j;
  }
  j.convertible = true;
  return j;
}
