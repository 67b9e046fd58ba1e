// Whether a file is still the one that was opened, in one rule for every
// front end: the module opening its file again after an allocation, Python
// reopening a pickled file, qvr2mat's second pass over its input.
//
// The rule: the same file of the system (device and file number), still
// holding every byte that was relied on (`relied_on`: the headers read, up
// to where reading resumes), and, where its size is what it was, with the
// modification time it had. So a file only appended to, as a running
// acquisition's is, or cut short after what was read, is still the file:
// its bytes that were read stand where they stood, and what lies past them
// is judged as it is read, as in any file. A file shortened into what was
// read, rewritten at its length, or replaced under its name is not. Where
// the system gives no file number (Windows' C runtime), another file could
// take the name at any size, so there the size and modification time must
// both be unchanged.
#pragma once

#include <cstdint>

#include "byte_source.h"

bool same_file(const source_identity& before, const source_identity& now, std::int64_t relied_on);
