// Variables of every element precision: the type word's digits, what
// savemat_values writes, and loadmat_values reading them back in either
// byte order, refusing the type words it cannot take, and never allocating
// more than the stream holds.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "malloc_watch.h"
#include "mat_types.h"

namespace {

using Bytes = std::vector<unsigned char>;

// The size is taken from the write position, so the stream must stand at the end of what was
// written when this is called. Afterwards it stands at the end again, and a caller that wants to
// read must rewind first.
Bytes contents_of(std::FILE* fp) {
  std::fflush(fp);
  Bytes out(static_cast<std::size_t>(std::ftell(fp)));
  std::rewind(fp);
  EXPECT_EQ(std::fread(out.data(), 1, out.size(), fp), out.size());
  return out;
}

// The stream comes back at its first byte, ready for a reader. The caller closes it, which also
// deletes the temporary file.
std::FILE* stream_of(const Bytes& b) {
  std::FILE* fp = std::tmpfile();
  EXPECT_EQ(std::fwrite(b.data(), 1, b.size(), fp), b.size());
  std::rewind(fp);
  return fp;
}

// Little-endian words of a header and a name of one character.
Bytes header_bytes(std::int32_t type, std::int32_t rows, std::int32_t cols, std::int32_t imagf) {
  Bytes b;
  // The last word, 2, is the length of the name with its terminating NUL, so it must follow the
  // two bytes pushed below if they change. The whole header is 5 * 4 + 2 = 22 bytes.
  for (std::int32_t w : {type, rows, cols, imagf, 2}) {
    // The lowest byte goes first: 1030 is 0x0406 and is stored as 06 04 00 00. The cast to
    // unsigned comes before the shift so that a negative word gives its two's complement bytes, -1
    // becoming four times ff.
    for (int k = 0; k < 4; ++k) b.push_back(static_cast<unsigned char>(static_cast<std::uint32_t>(w) >> (8 * k)));
  }
  b.push_back('v');
  b.push_back('\0');
  return b;
}

struct precision_row {
  mat_precision precision;
  std::int32_t word;  // on a little-endian host
  Bytes elements;     // two, as stored
};

TEST(TypedVariables, EachPrecisionRoundTrips) {
  if (mat_host_big_endian) GTEST_SKIP() << "the rows are little-endian bytes";
  const precision_row rows[] = {
      {mat_precision::float64, 0, {0, 0, 0, 0, 0, 0, 0xf8, 0x3f, 0, 0, 0, 0, 0, 0, 0xf0, 0xff}},  // 1.5, -inf
      {mat_precision::float32, 10, {0, 0, 0xc0, 0x3f, 0x01, 0, 0xc0, 0x7f}},                      // 1.5, a NaN
      {mat_precision::int32, 20, {0xff, 0xff, 0xff, 0xff, 0, 0, 0, 0x80}},                        // -1, INT32_MIN
      {mat_precision::int16, 30, {0x00, 0x80, 0x07, 0x00}},                                       // -32768, 7
      {mat_precision::uint16, 40, {0xff, 0xff, 0x01, 0x00}},                                      // 65535, 1
      {mat_precision::uint8, 50, {0x00, 0x01}},
  };
  for (const precision_row& row : rows) {
    SCOPED_TRACE(row.word);
    EXPECT_EQ(mat_type_word(mat_kind::numeric, row.precision), row.word);
    EXPECT_EQ(mat_element_bytes(row.precision) * 2, row.elements.size());
    std::FILE* fp = std::tmpfile();
    ASSERT_EQ(savemat_header(fp, row.word, "v", 1, 2, 1), 0);
    // The real part and the imaginary part, the second in two pieces.
    ASSERT_EQ(savemat_values(fp, row.elements.data(), 2, row.precision), 0);
    // Counts are in elements but the pointer moves in bytes: half the size of the two elements is
    // the start of the second, byte 8 for float64 and byte 1 for uint8.
    ASSERT_EQ(savemat_values(fp, row.elements.data(), 1, row.precision), 0);
    ASSERT_EQ(savemat_values(fp, row.elements.data() + row.elements.size() / 2, 1, row.precision), 0);
    // A null pointer with a count of 0 has to succeed and add nothing; any byte written here would
    // show up in the comparison with expected.
    ASSERT_EQ(savemat_values(fp, nullptr, 0, row.precision), 0);
    Bytes expected = header_bytes(row.word, 1, 2, 1);
    expected.insert(expected.end(), row.elements.begin(), row.elements.end());
    expected.insert(expected.end(), row.elements.begin(), row.elements.end());
    EXPECT_EQ(contents_of(fp), expected);

    // contents_of left the stream at its end.
    std::rewind(fp);
    // None of the rows expects -1, so a field that loadmat_values leaves unset cannot pass for one
    // it read. Zero would not do for type, as it is the word of float64.
    std::int32_t type = -1, rows_read = -1, cols = -1, imagf = -1;
    char name[8];
    void* real = nullptr;
    void* imag = nullptr;
    ASSERT_EQ(loadmat_values(fp, &type, name, sizeof name, &rows_read, &cols, &imagf, &real, &imag), 0);
    EXPECT_EQ(type, row.word);
    EXPECT_EQ(rows_read, 1);
    EXPECT_EQ(cols, 2);
    EXPECT_EQ(imagf, 1);
    EXPECT_STREQ(name, "v");
    // Bytes are compared, not numbers: a NaN is unequal even to itself, and the lowest bit set in
    // the float32 row's NaN (0x7fc00001) has to survive the trip as well.
    EXPECT_EQ(Bytes(static_cast<unsigned char*>(real), static_cast<unsigned char*>(real) + row.elements.size()),
              row.elements);
    EXPECT_EQ(Bytes(static_cast<unsigned char*>(imag), static_cast<unsigned char*>(imag) + row.elements.size()),
              row.elements);
    // The two parts are separate blocks that the caller owns and releases with free.
    std::free(real);
    std::free(imag);
    std::fclose(fp);
  }
}

// A file written on a big-endian host (first digit 1) reads as the same
// numbers here.
TEST(TypedVariables, BigEndianFilesReadInTheHostsOrder) {
  struct row {
    std::int32_t word;
    Bytes stored;   // big-endian
    Bytes in_host;  // little-endian
  };
  // Bytes are reversed within each element while the elements keep their order: int16 80 00, 00 07
  // (-32768, 7) becomes 00 80, 07 00. Elements of a single byte, as in 1050, stay as they are.
  const row rows[] = {
      {1030, {0x80, 0x00, 0x00, 0x07}, {0x00, 0x80, 0x07, 0x00}},
      {1010, {0x3f, 0xc0, 0, 0, 0xff, 0x80, 0, 0}, {0, 0, 0xc0, 0x3f, 0, 0, 0x80, 0xff}},
      {1000, {0x3f, 0xf8, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0xf8, 0x3f}},
      {1050, {0x07, 0xff}, {0x07, 0xff}},
  };
  if (mat_host_big_endian) GTEST_SKIP() << "the rows are read on a little-endian host";
  for (const row& r : rows) {
    SCOPED_TRACE(r.word);
    // The tens digit of the type word is the precision: 1030 / 10 % 10 is 3, int16, so 4 stored
    // bytes make 2 columns. The cast relies on the enumerators of mat_precision having the values
    // of these digits.
    const std::size_t n = r.stored.size() / mat_element_bytes(static_cast<mat_precision>(r.word / 10 % 10));
    Bytes b = header_bytes(r.word, 1, static_cast<std::int32_t>(n), 0);
    b.insert(b.end(), r.stored.begin(), r.stored.end());
    std::FILE* fp = stream_of(b);
    std::int32_t type, rows_read, cols, imagf;
    char name[8];
    void* real = nullptr;
    void* imag = nullptr;
    ASSERT_EQ(loadmat_values(fp, &type, name, sizeof name, &rows_read, &cols, &imagf, &real, &imag), 0);
    EXPECT_EQ(Bytes(static_cast<unsigned char*>(real), static_cast<unsigned char*>(real) + r.in_host.size()),
              r.in_host);
    std::free(real);
    std::fclose(fp);
  }
}

TEST(TypedVariables, TypeWordsNotReadAreRefusedBeforeAnyElement) {
  // Apart from -1, each word has one digit outside those accepted elsewhere in these tests: the
  // thousands in 2000 and 4010, the hundreds in 100, the tens in 60, the units in 3 and 19.
  const std::int32_t refused[] = {-1, 2000, 4010, 100, 60, 3, 19};
  for (const std::int32_t word : refused) {
    SCOPED_TRACE(word);
    mat_type t{};
    EXPECT_FALSE(mat_type_of(word, &t));
    Bytes b = header_bytes(word, 2, 3, 0);
    // Room for 2 x 3 elements of 8 bytes, the widest precision, so that the refusal cannot come
    // from a stream that is too short.
    b.resize(b.size() + 48);
    std::FILE* fp = stream_of(b);
    std::int32_t type = 0, rows = 0, cols = 0, imagf = 9;
    char name[8];
    void* real = nullptr;
    void* imag = nullptr;
    std::vector<std::size_t> requests;
    {
      // The watch lives only around the load, so that the allocations of the test's own vectors
      // and stream are not counted. The requests are taken out before it ends.
      MallocWatch watch;
      EXPECT_EQ(loadmat_values(fp, &type, name, sizeof name, &rows, &cols, &imagf, &real, &imag), 1);
      requests = watch.requests();
    }
    EXPECT_EQ(requests, std::vector<std::size_t>{});
    // The header's fields are handed back even on refusal, so a caller can tell which variable was
    // refused. The starting values above differ from the ones expected here.
    EXPECT_EQ(type, word);
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(cols, 3);
    EXPECT_EQ(imagf, 0);
    EXPECT_EQ(real, nullptr);
    std::fclose(fp);
  }
  mat_type t{};
  // Read digit by digit: 1 in the thousands is big-endian, 4 in the tens is uint16, and 2 in the
  // units is the kind.
  ASSERT_TRUE(mat_type_of(1042, &t));
  EXPECT_EQ(t.order, mat_byte_order::big_endian);
  EXPECT_EQ(t.precision, mat_precision::uint16);
  EXPECT_EQ(t.kind, 2);
}

// As for doubles: what the stream holds, and one element, is the most that
// is allocated, counted in the variable's own elements.
TEST(TypedVariables, AllocationFollowsTheStream) {
  struct row {
    std::int32_t word;
    std::size_t stored;
    std::vector<std::size_t> requests;
    int result;
  };
  // Each row arrives at 4 bytes by another way: 3 + 1 elements of one byte; 3 / 2 = 1 whole
  // element and one more, of two bytes; 0 + 1 elements of four bytes. The header claims
  // 100,000,000 elements each time, and the result is 1 because the stream ends early.
  const row rows[] = {
      {50, 3, {4}, 1},  // 10000 x 10000 uint8 claimed, 3 held
      {30, 3, {4}, 1},  // int16: one element held, and one more
      {10, 0, {4}, 1},  // single: nothing held, one element
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.word);
    Bytes b = header_bytes(r.word, 10000, 10000, 0);
    b.resize(b.size() + r.stored, 7);
    std::FILE* fp = stream_of(b);
    std::int32_t type, rows_read, cols, imagf;
    char name[8];
    void* real = nullptr;
    void* imag = nullptr;
    std::vector<std::size_t> requests;
    int result;
    {
      MallocWatch watch;
      result = loadmat_values(fp, &type, name, sizeof name, &rows_read, &cols, &imagf, &real, &imag);
      requests = watch.requests();
    }
    EXPECT_EQ(result, r.result);
    EXPECT_EQ(requests, r.requests);
    std::fclose(fp);
  }
}

}  // namespace
