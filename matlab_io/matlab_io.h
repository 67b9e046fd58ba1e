// Level 4 MAT-file variables: write one variable, read one back (with or
// without its data), and turn stored character codes into text.
//
// All routines work on a stream the caller opened and positioned; they never
// open or close it, and leave it where their reads or writes end. Words and
// doubles are in the host's byte order. The readers give 0 on success and 1
// on failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// The matrix kind: the last decimal digit of a type word.
enum class mat_kind : std::int32_t { numeric = 0, text = 1 };

#if defined(__BYTE_ORDER__) && defined(__ORDER_BIG_ENDIAN__)
constexpr bool mat_host_big_endian = __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__;
#else
constexpr bool mat_host_big_endian = false;  // compilers without the macro serve little-endian hosts
#endif

// The type word for a variable written on this host, so that Octave and
// MATLAB read it: its decimal digits MOPT are the byte order M (0 for
// little-endian, 1 for big-endian IEEE), O = 0, the precision P = 0 (double)
// and the kind T. Real and complex matrices alike are numeric.
constexpr std::int32_t mat_type_word(mat_kind kind) {
  return (mat_host_big_endian ? 1000 : 0) + static_cast<std::int32_t>(kind);
}

// Writes one variable: the 20-byte header, the name with its terminator, the
// real part and, only when imagf is nonzero, the imaginary part. mrows and
// ncols must not be negative and each array must hold mrows * ncols doubles
// in column order; pimag is not read when imagf is 0. Write errors are not
// reported.
void savemat(std::FILE* fp, std::int32_t type, const char* pname, std::int32_t mrows, std::int32_t ncols,
             std::int32_t imagf, const double* preal, const double* pimag);

// The same variable in pieces, for callers that never hold it whole:
// savemat_header writes the header and the name, then savemat_elements is
// called as often as the caller likes, each piece continuing where the last
// ended, with mrows * ncols doubles of the real part in column order and then,
// when imagf is nonzero, as many of the imaginary part. The bytes are exactly
// those savemat writes. Nothing checks that the pieces add up to the counts.
//
// Each gives 0 when the stream took every byte and 1 when it did not. As with
// fwrite, an error that shows only when the stream's buffer is written out is
// reported by fflush or fclose. savemat_header writes nothing and gives 1 for
// a name too long for the header's length word; mrows and ncols must not be
// negative. values may be null when count is 0.
[[nodiscard]] int savemat_header(std::FILE* fp, std::int32_t type, const char* pname, std::int32_t mrows,
                                 std::int32_t ncols, std::int32_t imagf);
[[nodiscard]] int savemat_elements(std::FILE* fp, const double* values, std::size_t count);

// Writes a zero-terminated text as a variable of character codes, one double
// per byte (0 to 255), with the type word mat_type_word(mat_kind::text). Its
// shape is that of GNU Octave's mxCreateString: 1 x n for a text of n bytes,
// 0 x 0 for the empty text, so that Octave's load gives a value isequal to
// the string a MEX function makes. No heap memory is taken, whatever the
// length. Result as for savemat_header; a text longer than INT32_MAX bytes
// writes nothing and gives 1.
[[nodiscard]] int savemat_text(std::FILE* fp, const char* pname, const char* text);

// Reads one variable. pname receives the stored name, terminator included;
// name_capacity is the size of that buffer in bytes. On success *preal (and,
// for a complex variable, *pimag) holds an array from malloc that the caller
// releases with free; for a real variable *pimag is left as it was. After a
// failure nothing stays allocated and *preal / *pimag must not be used, but
// the type word, counts and flag are set once the header has been read.
// A stream that can seek is asked how much it still holds (seeking to its
// end and back), and no array is made larger than that and one element.
int loadmat(std::FILE* fp, std::int32_t* type, char* pname, std::size_t name_capacity, std::int32_t* mrows,
            std::int32_t* ncols, std::int32_t* imagf, double** preal, double** pimag);

// Reads only a variable's header and name, leaving the stream at its first
// element. On success *hdr_len is the number of bytes the header and name
// take (20 + name length); it is not touched on failure.
int load_header(std::FILE* fp, std::int32_t* type, char* pname, std::size_t name_capacity, std::int32_t* mrows,
                std::int32_t* ncols, std::int32_t* imagf, std::int32_t* hdr_len);

// Stores the low eight bits of each code, truncated toward zero, as one byte
// of str, then a zero byte at str[count]; str must hold count + 1 bytes (one
// byte when count <= 0). A code that is NaN, infinite or outside the int32
// range becomes '?'.
void matc_str_cnv(char* str, const double* codes, std::int32_t count);
