// What a reader prints about a case as it walks on: the notes that do not
// stop the walk, worded by the reader's release.
#pragma once

#include <cstdint>

#include "qvr_details.h"
#include "release_texts.h"

// A case of more channels than a header stores names for: its later names
// were never read, and the user is told so before anything else of the case.
// Gives whether the warning was printed.
template <typename Sink>
bool warn_many_channels(const qvr_details& details, qvr_release release, Sink&& print) {
  if (details.nchan <= static_cast<std::int32_t>(max_stored_channels)) return false;
  for (const char* line : texts_for(release).many_channels)
    if (line != nullptr) print("%s", line);
  return true;
}
