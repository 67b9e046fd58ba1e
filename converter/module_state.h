// Module-level state of one call. Each call sets these before it reads them;
// nothing carries over from one call to the next.
#pragma once

#include <cstdint>

extern std::uint32_t case_num;  // 1-based number of the case being handled
extern double* mat_data;        // output 1's real elements

// The name the call opened its file by, kept so that the file can be closed
// around a host allocation and opened again (qvr_file.h).
extern const char* qvr_file_name;

// Sample buffers, one per format, holding the stored little-endian elements
// as raw bytes. A read sets exactly one; the decoding releases it.
extern unsigned char* qvr_data_char;      // format 1: signed 8-bit
extern unsigned char* qvr_data_i2;        // format 2: signed 16-bit
extern unsigned char* qvr_data;           // format 4: 32-bit float
extern unsigned char* qvr_data_unsigned;  // format -2: unsigned 16-bit
extern unsigned char* qvr_data_byte;      // format -1: packed bits

// Elements the buffer holds. A header alone never decides how much memory is
// taken: a block is given at most what the file can still supply, and any
// element past this count stands as a zero byte pattern.
extern std::int64_t qvr_data_elements;
