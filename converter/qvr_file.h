// The call's data file. A host allocation that cannot be met ends the call
// inside the host, and no stream may be open at that moment; so the file is
// closed around every allocation that can be large (the sample buffer, the
// comment list) and opened again where it stood.
#pragma once

#include <cstddef>
#include <cstdio>

// Opens a data file; nullptr when it cannot be opened, or opens but cannot
// be read (a directory).
std::FILE* open_qvr_file(const char* name);

// mxCalloc and mxRealloc with the file closed meanwhile. A stream that
// cannot tell its position stays open instead.
void* calloc_with_file_closed(std::FILE*& file, std::size_t count, std::size_t size);
void* realloc_with_file_closed(std::FILE*& file, void* block, std::size_t size);
