// Level 4 MAT-file variables: write one variable, read one back (with or
// without its data), and turn stored character codes into text.
//
// All routines work on a stream the caller opened and positioned; they never
// open or close it, and leave it where their reads or writes end. Words and
// doubles are in the host's byte order. The readers give 0 on success and 1
// on failure.
#ifndef QUIVLOAD_MATLAB_IO_H
#define QUIVLOAD_MATLAB_IO_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Writes one variable: the 20-byte header, the name with its terminator, the
// real part and, only when imagf is nonzero, the imaginary part. mrows and
// ncols must not be negative and each array must hold mrows * ncols doubles
// in column order; pimag is not read when imagf is 0. Write errors are not
// reported.
void savemat(std::FILE* fp, std::int32_t type, const char* pname, std::int32_t mrows,
             std::int32_t ncols, std::int32_t imagf, const double* preal, const double* pimag);

// Reads one variable. pname receives the stored name, terminator included;
// name_capacity is the size of that buffer in bytes. On success *preal (and,
// for a complex variable, *pimag) holds an array from malloc that the caller
// releases with free; for a real variable *pimag is left as it was. After a
// failure nothing stays allocated and *preal / *pimag must not be used, but
// the type word, counts and flag are set once the header has been read.
// A stream that can seek is asked how much it still holds (seeking to its
// end and back), and no array is made larger than that and one element.
int loadmat(std::FILE* fp, std::int32_t* type, char* pname, std::size_t name_capacity,
            std::int32_t* mrows, std::int32_t* ncols, std::int32_t* imagf, double** preal,
            double** pimag);

// Reads only a variable's header and name, leaving the stream at its first
// element. On success *hdr_len is the number of bytes the header and name
// take (20 + name length); it is not touched on failure.
int load_header(std::FILE* fp, std::int32_t* type, char* pname, std::size_t name_capacity,
                std::int32_t* mrows, std::int32_t* ncols, std::int32_t* imagf,
                std::int32_t* hdr_len);

// Stores the low eight bits of each code, truncated toward zero, as one byte
// of str, then a zero byte at str[count]; str must hold count + 1 bytes (one
// byte when count <= 0). A code that is NaN, infinite or outside the int32
// range becomes '?'.
void matc_str_cnv(char* str, const double* codes, std::int32_t count);

#endif
