#include "case_judgement.h"

#include "case_sizes.h"
#include "input_faults.h"
#include "message_text.h"
#include "recall_judgement.h"

namespace {

constexpr std::int64_t most_mat_columns = INT32_MAX;  // a level-4 header's column count is 32 bits

// Why the file holds not one element of the case's block.
std::string plain_refusal(const qvr_details& details) {
  return fault_text(block_fault(details, {0, stored_element_count(details)}));
}

}  // namespace

std::int64_t mat_columns(const qvr_details& details) { return saturating_mul(details.nchan, details.nrlzns); }

std::string cut_short_text(const qvr_details& details, std::int64_t zeros) {
  const std::int64_t values = sample_count(details);
  fault_report cut;
  cut.fault = input_fault::block_cut_short;
  cut.count = zeros < values ? values - zeros : 0;
  cut.of = values;
  return fault_text(cut);  // in values, as block_fault counts them
}

case_judgement judge_case(const indexed_file& file, std::size_t index, const qvr_details& details,
                          qvr_release release) {
  // The module's judgement of a recall, with the MAT file's limit between
  // its two refusals: a case too large for the host is refused first.
  const std::int64_t size = file.indexed_size();
  const std::int64_t offset = file.entry(index).block_offset;
  const recall_judgement recall = judge_recall(details, size < 0 ? -1 : (size > offset ? size - offset : 0));
  case_judgement j{false, "", false};
  const std::string module_text = message_text_of(recall_refusal_text(recall.refusal, release));
  if (recall.refusal == recall_refusal::case_too_large) {
    j.refusal = "its array is too large for this computer (" + module_text + ")";
    return j;
  }
  if (mat_columns(details) > most_mat_columns) {
    j.refusal = std::to_string(details.nchan) + " channels x " + std::to_string(details.nrlzns) + " realisations are " +
                std::to_string(mat_columns(details)) + " columns, more than a MAT level-4 variable holds (" +
                std::to_string(most_mat_columns) + ")";
    return j;
  }
  j.short_read = recall.short_read;
  if (recall.refusal != recall_refusal::none) {
    j.refusal = plain_refusal(details) + " (" + module_text + ")";
    return j;
  }
  j.convertible = true;
  return j;
}
