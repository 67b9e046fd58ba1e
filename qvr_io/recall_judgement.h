// Whether a case can be recalled, judged before anything is made for it,
// and what its read came to: one judgement for every front end, so that a
// converter refuses and notes exactly what the module does.
#pragma once

#include <cstdint>

#include "case_data.h"
#include "qvr_details.h"

enum class recall_refusal : std::uint8_t {
  none,
  case_too_large,  // its array cannot be addressed on this host
  reading_data,    // the file holds not one element of its block
};

struct recall_judgement {
  recall_refusal refusal;
  // The file holds less than the block. The note comes before the array is
  // made, and before a refusal for reading data.
  bool short_read;
  case_read_result expected;  // what reading will give (meaningless when too large)
};

// remaining: bytes of the file from the block's start, -1 when the stream
// cannot tell (a whole read is then assumed).
recall_judgement judge_recall(const qvr_details& details, std::int64_t remaining);

struct read_judgement {
  // The read gave less than was expected (the file was cut shorter
  // meanwhile, or a read failed): the note is due now, unless it was given
  // before the read.
  bool short_read_note;
  bool unreadable;  // not one element came: the case fails as reading data
};

read_judgement judge_read(const case_read_result& expected, const case_read_result& read);

// The release's text of a refusal; null for none.
const char* recall_refusal_text(recall_refusal refusal, qvr_release release);
