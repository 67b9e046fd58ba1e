/*
 * Judges a case before its data is read, then compares the read with that forecast, and words a
 * refusal for the release.
 */
#include "recall_judgement.h"

#include "case_sizes.h"
#include "release_texts.h"

recall_judgement judge_recall(const qvr_details& details, std::int64_t remaining) {
  // Size comes first: a case too large returns with a zeroed forecast and no short-read note.
  if (!samples_fit_host(details)) return {recall_refusal::case_too_large, false, {0, 0}};
  const case_read_result expected = expected_read(details, remaining);
  const recall_refusal refusal = expected.elements_read == 0 ? recall_refusal::reading_data : recall_refusal::none;
  return {refusal, expected.short_read(), expected};
}

read_judgement judge_read(const case_read_result& expected, const case_read_result& read) {
  // A forecast already short gives no second note; a whole forecast with a short read does.
  return {read.short_read() && !expected.short_read(), read.elements_read == 0};
}

const char* recall_refusal_text(recall_refusal refusal, qvr_release release) {
  const release_texts& texts = texts_for(release);
  switch (refusal) {
    case recall_refusal::none: return nullptr;
    case recall_refusal::case_too_large: return texts.case_too_large;
    case recall_refusal::reading_data: return texts.reading_data;
  }
  return nullptr;
}
