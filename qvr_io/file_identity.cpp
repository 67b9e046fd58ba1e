#include "file_identity.h"

bool same_file(const source_identity& before, const source_identity& now, std::int64_t relied_on) {
  if (!before.known || !now.known) return before.known == now.known;
  if (before.device != now.device || before.has_file_number != now.has_file_number) return false;
  const bool untouched = before.size == now.size && before.modified_ns == now.modified_ns;
  if (!before.has_file_number) return untouched;
  if (before.file_number != now.file_number) return false;
  // A file whose size the system does not tell (/proc's) is judged by what
  // it is alone.
  if (before.size < 0 || now.size < 0) return before.size == now.size;
  if (now.size == before.size) return before.modified_ns == now.modified_ns;
  return now.size >= relied_on;
}
