// A case's data block: skipping it and reading it into a sample buffer.
#pragma once

#include <cstdint>
#include <cstdio>

#include "qvr_details.h"

// Move the file past the case's data block.
void skip_qvr_case(const qvr_details& details, std::FILE* file);
void skip_vms_qvr_case(const qvr_details& details, std::FILE* file);

// Read the block into a new buffer (module state); the result is the number
// of elements read, 0 meaning nothing could be read. The stream is closed and
// opened again around the buffer's allocation, so it may change.
std::int64_t read_qvr_case(const qvr_details& details, std::FILE*& file);
std::int64_t read_vms_qvr_case(const qvr_details& details, std::FILE*& file);

// The error that ends a call meeting this format in a VMS case, or nullptr
// for the formats VMS files carry (and for codes that are not formats at all).
const char* vms_format_message(std::int32_t format);

// The buffer pointer that holds a format's samples, or nullptr for a code
// that is not a sample format.
unsigned char** sample_buffer_for(std::int32_t format);
