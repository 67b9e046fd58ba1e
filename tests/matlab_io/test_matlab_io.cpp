/*
 * Checks the level-4 MAT routines of matlab_io.h from both sides: what they write is compared byte
 * for byte with variables built by hand, and what they read comes from such variables, whole, cut
 * short or with bad header values. The layout tests settle the bytes savemat gives, and the tests
 * of writing in pieces and of round trips then use savemat as their reference. Loaded collects the
 * outputs of loadmat over presets, so a test can tell a value that was stored from one left alone.
 * Refusals are told from short reads by the message on standard output, which is why many tests
 * capture it. The memory tests also run loadmat under a MallocWatch and compare the sizes it asked
 * for.
 */
#include "malloc_watch.h"
#include "matlab_io.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// A temporary stream that closes itself; tmpfile() keeps the source tree clean.
struct Stream {
  // Runs before either constructor body, so the check there sees the result. A failure is only
  // recorded, because the ASSERT macros return from the function and cannot be used in a
  // constructor.
  std::FILE* fp = std::tmpfile();
  Stream() { EXPECT_NE(fp, nullptr); }
  // Leaves the stream at its first byte, ready for a reader. Empty content skips the write, as
  // data() of an empty vector may be null.
  explicit Stream(const Bytes& content) : Stream() {
    if (!content.empty()) {
      EXPECT_EQ(std::fwrite(content.data(), 1, content.size(), fp), content.size());
    }
    std::rewind(fp);
  }
  ~Stream() { std::fclose(fp); }
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;

  // Takes the current position as the length, so call it while the stream stands at the end of
  // what was written. Reading everything back puts the position at the end again; a test that goes
  // on to read must rewind first.
  Bytes contents() {
    std::fflush(fp);
    const long end = std::ftell(fp);
    std::rewind(fp);
    Bytes out(static_cast<std::size_t>(end));
    EXPECT_EQ(std::fread(out.data(), 1, out.size(), fp), out.size());
    return out;
  }
};

// Copies the bytes as they lie in memory, so numbers come out in the host's byte order.
void append_raw(Bytes& b, const void* p, std::size_t n) {
  const auto* c = static_cast<const unsigned char*>(p);
  b.insert(b.end(), c, c + n);
}

void append_i32(Bytes& b, std::int32_t v) { append_raw(b, &v, sizeof v); }
void append_f64(Bytes& b, double v) { append_raw(b, &v, sizeof v); }

// A stored variable built by hand, so that layout checks do not lean on savemat.
Bytes variable_bytes(std::int32_t type, std::int32_t rows, std::int32_t cols, std::int32_t imagf, std::int32_t namlen,
                     const std::string& name_bytes, const std::vector<double>& elements) {
  Bytes b;
  // The header is these five 32-bit words in this order, 20 bytes in all.
  for (std::int32_t w : {type, rows, cols, imagf, namlen}) {
    append_i32(b, w);
  }
  // The name goes in exactly as given, whatever namlen says. Tests use this to store a length that
  // disagrees with the bytes after it, and terminators must be part of name_bytes.
  append_raw(b, name_bytes.data(), name_bytes.size());
  for (double d : elements) {
    append_f64(b, d);
  }
  return b;
}

// Never a real allocation: shows whether loadmat wrote the imaginary output.
double* const untouched_imag = reinterpret_cast<double*>(static_cast<std::uintptr_t>(0x5eed0));

// Everything loadmat reports, preset to values a correct reader would not
// produce by accident.
struct Loaded {
  // Four different negative values, so that an output left alone is recognised and a mix-up
  // between two outputs shows.
  std::int32_t type = -111, rows = -222, cols = -333, imagf = -444;
  char name[32];
  double* real = nullptr;
  double* imag = untouched_imag;
  // No terminator is put in: a byte that still reads 'x' was not written by the reader.
  Loaded() { std::memset(name, 'x', sizeof name); }

  // The capacity is the whole 32-byte buffer unless a test claims less to see that the bound is
  // kept.
  int load(std::FILE* fp, std::size_t capacity = sizeof(Loaded::name)) {
    return loadmat(fp, &type, name, capacity, &rows, &cols, &imagf, &real, &imag);
  }
  // Use only after load gave 0. Before that real is null and the presets give no usable count. The
  // cast on rows makes the product a size_t one rather than a 32-bit one.
  std::vector<double> real_values() const {
    return std::vector<double>(real, real + static_cast<std::size_t>(rows) * cols);
  }
  std::vector<double> imag_values() const {
    return std::vector<double>(imag, imag + static_cast<std::size_t>(rows) * cols);
  }
  // Call only after load gave 0. A real variable leaves the marker address in imag, which must not
  // reach free, hence the test of imagf. After a failure in the header imagf is still -444, which
  // would pass that test.
  void release() {
    std::free(real);
    if (imagf != 0) {
      std::free(imag);
    }
  }
};

// Parameterised cases are named, and printed in failure messages, by their
// label rather than as raw bytes.
template <class Case>
std::string case_label(const ::testing::TestParamInfo<Case>& param_info) {
  // GoogleTest makes this part of the test's name, so labels must be unique within a suite and
  // hold only letters, digits and underscores.
  return param_info.param.label;
}

// ---------------------------------------------------------------- layout

TEST(MatLayout, RealTwoByThreeIsSeventyBytesInColumnOrder) {
  // Header 20, name with terminator 2, six doubles 48: 70 bytes. The -0.0 matters because
  // comparing bytes tells it from 0.0, which comparing values would not.
  const std::vector<double> a = {1.5, -2.0, 3.25, 1e300, -0.0, 6.0};
  Stream s;
  savemat(s.fp, 0, "a", 2, 3, 0, a.data(), nullptr);

  const Bytes written = s.contents();
  EXPECT_EQ(written.size(), 70u);
  EXPECT_EQ(written, variable_bytes(0, 2, 3, 0, 2, std::string("a\0", 2), a));

  // contents() left the stream at its end.
  std::rewind(s.fp);
  std::int32_t type = -1, rows = -1, cols = -1, imagf = -1, hdr_len = -1;
  char name[8];
  ASSERT_EQ(load_header(s.fp, &type, name, sizeof name, &rows, &cols, &imagf, &hdr_len), 0);
  // The length counts header and name together: 20 + 2.
  EXPECT_EQ(hdr_len, 22);
  EXPECT_EQ(std::ftell(s.fp), 22) << "load_header must stop at the first element";
  EXPECT_EQ(type, 0);
  EXPECT_EQ(rows, 2);
  EXPECT_EQ(cols, 3);
  EXPECT_EQ(imagf, 0);
  EXPECT_STREQ(name, "a");
}

// The two parts are stored one after the other, not interleaved: 20 + 3 + 24 + 24 = 71 bytes.
TEST(MatLayout, ComplexWritesImaginaryPartAfterRealPart) {
  const std::vector<double> re = {1.0, 2.0, 3.0};
  const std::vector<double> im = {-4.0, 0.5, 6.0};
  Stream s;
  // Any nonzero flag means complex and is stored as given.
  savemat(s.fp, 1000, "zz", 3, 1, 7, re.data(), im.data());

  std::vector<double> both = re;
  both.insert(both.end(), im.begin(), im.end());
  EXPECT_EQ(s.contents(), variable_bytes(1000, 3, 1, 7, 3, std::string("zz\0", 3), both));
}

// No rows means no elements, so the null arrays must not be read even though the flag says
// complex. 20 + 6 = 26 bytes remain.
TEST(MatLayout, EmptyVariableIsHeaderAndNameOnly) {
  Stream s;
  savemat(s.fp, 0, "empty", 0, 4, 1, nullptr, nullptr);
  EXPECT_EQ(s.contents(), variable_bytes(0, 0, 4, 1, 6, std::string("empty\0", 6), {}));
}

// ---------------------------------------------------------------- writing in pieces

struct PiecesCase {
  const char* label;
  std::int32_t rows, cols, imagf;
  // The sizes must add up to rows * cols, or twice that when imagf is nonzero; the test checks the
  // sum.
  std::vector<std::size_t> pieces;  // elements in each savemat_elements call
};
// GoogleTest finds PrintTo by the namespace of its argument, so it must stay in the same namespace
// as the case type. The same holds for the other case types below.
void PrintTo(const PiecesCase& c, std::ostream* os) { *os << c.label; }

class Pieces : public ::testing::TestWithParam<PiecesCase> {};

TEST_P(Pieces, SameBytesAsSavemat) {
  const PiecesCase& c = GetParam();
  // The elements of one part; a complex variable has 2 * n.
  const std::size_t n = static_cast<std::size_t>(c.rows) * c.cols;
  // Real part, then imaginary part: the order the pieces follow.
  std::vector<double> elements(2 * n);
  for (std::size_t i = 0; i < elements.size(); ++i) {
    // The values fall steadily (1, 0.25, -0.17, ...), so no two are equal and an element out of
    // place changes the bytes.
    elements[i] = 1.0 / static_cast<double>(i + 1) - 0.25 * static_cast<double>(i);
  }
  Stream whole;
  // The second half is passed for real variables too. savemat must then ignore it, which the size
  // check at the end confirms.
  savemat(whole.fp, 1000, "pieces", c.rows, c.cols, c.imagf, elements.data(), elements.data() + n);

  Stream pieced;
  ASSERT_EQ(savemat_header(pieced.fp, 1000, "pieces", c.rows, c.cols, c.imagf), 0);
  std::size_t done = 0;
  for (std::size_t piece : c.pieces) {
    // An empty piece comes without an array, which must not be read.
    const double* values = piece == 0 ? nullptr : elements.data() + done;
    ASSERT_EQ(savemat_elements(pieced.fp, values, piece), 0);
    done += piece;
  }
  // Without this a case with too few pieces would fail later as if the routines were at fault.
  ASSERT_EQ(done, c.imagf != 0 ? 2 * n : n) << "the case's pieces must cover the variable";

  const Bytes expected = whole.contents();
  EXPECT_EQ(pieced.contents(), expected);
  EXPECT_EQ(expected.size(), 27 + done * sizeof(double)) << "header 20, name 7, then elements";
}

// In odd_pieces 1 + 3 + 0 + 17 + 13 + 1 = 35 = 7 * 5. In the case across both parts each part has
// 9 elements, so the piece of 7 that follows the first 5 covers elements 5 to 11 and crosses the
// border at 9. The empty cases differ in that one makes no savemat_elements call and the other
// makes one with a null array.
INSTANTIATE_TEST_SUITE_P(Variables, Pieces,
                         ::testing::Values(PiecesCase{"one_piece", 2, 3, 0, {6}},
                                           PiecesCase{"odd_pieces", 7, 5, 0, {1, 3, 0, 17, 13, 1}},
                                           PiecesCase{"piece_across_real_and_imaginary", 3, 3, 1, {5, 7, 6}},
                                           PiecesCase{"one_element_at_a_time", 2, 2, 1, {1, 1, 1, 1, 1, 1, 1, 1}},
                                           PiecesCase{"empty_rows", 0, 4, 0, {}},
                                           PiecesCase{"empty_cols_complex", 3, 0, 1, {0}}),
                         case_label<PiecesCase>);

// Writes into a memory stream of `capacity` bytes without a buffer, so that
// a write past the end fails in the call that makes it.
struct SmallStream {
  // The stream writes straight into this array, so a capacity may be at most 64, and the stream is
  // closed before the array goes away.
  char buffer[64];
  std::FILE* fp;
  explicit SmallStream(std::size_t capacity) : fp(fmemopen(buffer, capacity, "wb")) {
    EXPECT_NE(fp, nullptr);
    // Must come before the first write: setvbuf may be used only on a stream that has seen no
    // other operation.
    std::setvbuf(fp, nullptr, _IONBF, 0);
  }
  ~SmallStream() { std::fclose(fp); }
  SmallStream(const SmallStream&) = delete;
  SmallStream& operator=(const SmallStream&) = delete;
};

TEST(PiecesWriteErrors, EachRoutineReportsBytesNotTaken) {
  const double values[] = {1.0, 2.0, 3.0};
  {
    SmallStream s(10);
    // The 20-byte header does not fit in 10 bytes.
    EXPECT_EQ(savemat_header(s.fp, 0, "abc", 1, 3, 0), 1) << "header cut short";
  }
  {
    SmallStream s(22);
    // The header fits and leaves 2 bytes for a name that takes 4 with its terminator.
    EXPECT_EQ(savemat_header(s.fp, 0, "abc", 1, 3, 0), 1) << "name cut short";
  }
  {
    // Header 20, name 4, then room for two elements of the three.
    SmallStream s(40);
    EXPECT_EQ(savemat_header(s.fp, 0, "abc", 1, 3, 0), 0);
    EXPECT_EQ(savemat_elements(s.fp, values, 2), 0);
    // The first two elements filled bytes 24 to 39, so nothing is left for the third.
    EXPECT_EQ(savemat_elements(s.fp, values + 2, 1), 1);
    // The stream is full and its last write failed, yet the result must speak for this call alone.
    EXPECT_EQ(savemat_elements(s.fp, nullptr, 0), 0) << "an empty piece needs no room";
  }
  {
    SmallStream s(30);
    // Header 20 and name 2 leave 8 bytes: the code of 'H' fits as a double, that of 'i' does not.
    EXPECT_EQ(savemat_text(s.fp, "t", "Hi"), 1) << "text cut short";
  }
}

// The text type word of this host, worked out from how it stores an integer.
std::int32_t host_text_type() {
  // Found at run time from memory, independently of mat_type_word, so that the tests do not check
  // that function against itself.
  const std::uint32_t probe = 1;
  unsigned char first;
  std::memcpy(&first, &probe, 1);
  // A first byte of 1 means the low-order byte is stored first. In the type word the last digit 1
  // marks text, and the thousands digit 1 marks the opposite byte order.
  return first == 1 ? 1 : 1001;
}

TEST(TypeWord, FollowsTheHostsByteOrder) {
  // Declaring these constexpr also makes the build fail if mat_type_word can no longer be
  // evaluated at compile time.
  constexpr std::int32_t numeric = mat_type_word(mat_kind::numeric);
  constexpr std::int32_t text = mat_type_word(mat_kind::text);
  if (host_text_type() == 1) {
    EXPECT_EQ(numeric, 0);
    EXPECT_EQ(text, 1);
  } else {
    EXPECT_EQ(numeric, 1000);
    EXPECT_EQ(text, 1001);
  }
}

struct TextVariableCase {
  const char* label;
  // Passed on through c_str(), so a case must not hold a zero byte: the text would end there.
  std::string text;
  // The shape expected in the header; savemat_text is not told it and must derive it from the
  // text.
  std::int32_t rows, cols;
};
void PrintTo(const TextVariableCase& c, std::ostream* os) { *os << c.label; }

class TextVariable : public ::testing::TestWithParam<TextVariableCase> {};

TEST_P(TextVariable, CodesInTheShapeOfMxCreateString) {
  const TextVariableCase& c = GetParam();
  std::vector<double> codes;
  // Unsigned, because where char is signed the byte 0xC3 would give the code -61 instead of 195.
  for (unsigned char ch : c.text) {
    codes.push_back(ch);
  }
  Stream s;
  ASSERT_EQ(savemat_text(s.fp, "txt", c.text.c_str()), 0);
  EXPECT_EQ(s.contents(), variable_bytes(host_text_type(), c.rows, c.cols, 0, 4, std::string("txt\0", 4), codes));
}

// There is one column for each byte, not for each character: the first two bytes of the third case
// are one character in UTF-8 but count as two columns. The empty text is 0 by 0, not 1 by 0.
INSTANTIATE_TEST_SUITE_P(
    Texts, TextVariable,
    ::testing::Values(TextVariableCase{"hi", "Hi", 1, 2}, TextVariableCase{"empty_is_0_by_0", "", 0, 0},
                      TextVariableCase{"bytes_above_127", "\xC3\xA9\xFF", 1, 3},
                      TextVariableCase{"longer_than_one_conversion", std::string(1000, 'q') + "!", 1, 1001}),
    case_label<TextVariableCase>);

// ---------------------------------------------------------------- round trips

struct RoundTripCase {
  const char* label;
  std::int32_t type;
  const char* name;
  std::int32_t rows, cols, imagf;
};
void PrintTo(const RoundTripCase& c, std::ostream* os) { *os << c.label; }

class RoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(RoundTrip, LoadmatReturnsWhatSavematWrote) {
  const RoundTripCase& c = GetParam();
  const std::size_t n = static_cast<std::size_t>(c.rows) * c.cols;
  // The imaginary values are filled and passed even for real variables. If savemat wrote them
  // anyway, the end-of-file check below would find bytes left over.
  std::vector<double> re(n), im(n);
  for (std::size_t i = 0; i < n; ++i) {
    // In these cases the real values start at -3 and stay at or below -2.5, while the imaginary
    // ones lie between -1/3 and 0, so swapped parts cannot compare equal.
    re[i] = 0.1 * static_cast<double>(i) - 3.0;
    im[i] = -1.0 / static_cast<double>(i + 3);
  }

  Stream s;
  savemat(s.fp, c.type, c.name, c.rows, c.cols, c.imagf, re.data(), im.data());
  std::rewind(s.fp);

  Loaded got;
  // loadmat reports a refusal on standard output; a successful load must print nothing.
  testing::internal::CaptureStdout();
  ASSERT_EQ(got.load(s.fp), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(got.type, c.type);
  EXPECT_EQ(got.rows, c.rows);
  EXPECT_EQ(got.cols, c.cols);
  EXPECT_EQ(got.imagf, c.imagf);
  EXPECT_STREQ(got.name, c.name);
  ASSERT_NE(got.real, nullptr) << "even an empty variable hands out an array";
  EXPECT_EQ(got.real_values(), re);
  if (c.imagf != 0) {
    ASSERT_NE(got.imag, nullptr);
    EXPECT_EQ(got.imag_values(), im);
  } else {
    EXPECT_EQ(got.imag, untouched_imag) << "a real variable leaves the imaginary output alone";
  }
  EXPECT_EQ(std::fgetc(s.fp), EOF) << "the whole variable must have been consumed";
  got.release();
}

// The long name has 30 characters, 31 with its terminator, and so fits the 32-byte buffer of
// Loaded. Type 1234 shows that loadmat returns the type word as stored and does not reject it.
INSTANTIATE_TEST_SUITE_P(Variables, RoundTrip,
                         ::testing::Values(RoundTripCase{"real", 0, "a", 2, 3, 0},
                                           RoundTripCase{"complex", 0, "z", 2, 2, 1},
                                           RoundTripCase{"negative_flag_is_complex", 0, "neg", 1, 3, -5},
                                           RoundTripCase{"text_type", 1, "label", 1, 5, 0},
                                           RoundTripCase{"type_passed_through", 1234, "t", 3, 1, 0},
                                           RoundTripCase{"zero_rows", 0, "no_rows", 0, 4, 0},
                                           RoundTripCase{"zero_cols_complex", 0, "no_cols", 3, 0, 1},
                                           RoundTripCase{"long_name", 0, "a_name_of_thirty_characters_xy", 1, 1, 0}),
                         case_label<RoundTripCase>);

TEST(Sequence, TwoVariablesReadBackInOrder) {
  const double first[] = {1.0, 2.0};
  const double second_re[] = {3.0};
  const double second_im[] = {-3.0};
  Stream s;
  savemat(s.fp, 0, "first", 1, 2, 0, first, nullptr);
  savemat(s.fp, 0, "second", 1, 1, 1, second_re, second_im);
  std::rewind(s.fp);

  Loaded a, b;
  // Both are loaded before anything is checked, so the first variable's arrays must also survive
  // the second load.
  ASSERT_EQ(a.load(s.fp), 0);
  ASSERT_EQ(b.load(s.fp), 0);
  EXPECT_STREQ(a.name, "first");
  EXPECT_EQ(a.real_values(), (std::vector<double>{1.0, 2.0}));
  EXPECT_STREQ(b.name, "second");
  EXPECT_EQ(b.real_values(), std::vector<double>{3.0});
  EXPECT_EQ(b.imag_values(), std::vector<double>{-3.0});
  a.release();
  b.release();

  Loaded none;
  // The end of the stream gives the same result as a damaged variable; a caller who must tell them
  // apart has to look for the end first. Nothing was handed out, so there is nothing to release.
  EXPECT_EQ(none.load(s.fp), 1) << "nothing follows the second variable";
}

// ---------------------------------------------------------------- short streams

struct TruncationCase {
  const char* label;
  std::size_t keep;  // bytes of the complex 2-by-1 variable "zz" left in the stream
  // True once all 20 header bytes are there: the four outputs are then expected to be set even
  // though the load fails later.
  bool header_read;
};
void PrintTo(const TruncationCase& c, std::ostream* os) { *os << c.label; }

class ShortStream : public ::testing::TestWithParam<TruncationCase> {};

// Header 20 bytes, name 3, real part 16, imaginary part 16: 55 bytes in all.
TEST_P(ShortStream, FailsSilentlyAndReleasesEverything) {
  const TruncationCase& c = GetParam();
  Bytes full = variable_bytes(0, 2, 1, 1, 3, std::string("zz\0", 3), {1.0, 2.0, 3.0, 4.0});
  ASSERT_EQ(full.size(), 55u);
  full.resize(c.keep);
  Stream s(full);

  Loaded got;
  testing::internal::CaptureStdout();
  EXPECT_EQ(got.load(s.fp), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  if (c.header_read) {
    EXPECT_EQ(got.type, 0);
    EXPECT_EQ(got.rows, 2);
    EXPECT_EQ(got.cols, 1);
    EXPECT_EQ(got.imagf, 1);
  } else {
    // A header cut even one byte short must leave every one of these outputs alone, with none set
    // from the words that did arrive.
    EXPECT_EQ(got.type, -111);
    EXPECT_EQ(got.rows, -222);
    EXPECT_EQ(got.cols, -333);
    EXPECT_EQ(got.imagf, -444);
  }
  // Nothing to free here: leaks show up in the sanitizer and valgrind runs.
}

// Bytes 0 to 19 are the header, 20 to 22 the name, 23 to 38 the real part and 39 to 54 the
// imaginary part. Keeping 22 loses only the name's terminator, and keeping 54 only the last byte
// of all.
INSTANTIATE_TEST_SUITE_P(Cuts, ShortStream,
                         ::testing::Values(TruncationCase{"empty", 0, false}, TruncationCase{"in_header", 19, false},
                                           TruncationCase{"before_name", 20, true}, TruncationCase{"in_name", 22, true},
                                           TruncationCase{"in_real_part", 30, true},
                                           TruncationCase{"before_imaginary_part", 39, true},
                                           TruncationCase{"in_imaginary_part", 54, true}),
                         case_label<TruncationCase>);

// The header promises a name of 6 bytes and only 3 follow. The sizes are stored before the name is
// read, but the header length only on success, so it keeps its preset.
TEST(LoadHeader, FailsInsideNameAndKeepsHeaderLength) {
  Bytes b = variable_bytes(0, 4, 5, 0, 6, std::string("abc", 3), {});
  Stream s(b);
  std::int32_t type = -1, rows = -1, cols = -1, imagf = -1, hdr_len = -77;
  char name[16];
  EXPECT_EQ(load_header(s.fp, &type, name, sizeof name, &rows, &cols, &imagf, &hdr_len), 1);
  EXPECT_EQ(rows, 4);
  EXPECT_EQ(cols, 5);
  EXPECT_EQ(hdr_len, -77);
}

// ---------------------------------------------------------------- name bounds

struct NameCase {
  const char* label;
  // Counts the terminator, and may disagree with the bytes in stored.
  std::int32_t namlen;
  std::string stored;  // bytes following the header
};
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.label; }

class NameBounds : public ::testing::TestWithParam<NameCase> {};

constexpr std::size_t name_capacity = 8;
constexpr unsigned char canary = 0xA5;

// The buffer is followed by canary bytes that no reader may touch.
TEST_P(NameBounds, RefusedWithoutWritingPastBuffer) {
  const NameCase& c = GetParam();
  // One element follows, so apart from its name the variable is complete and the name alone must
  // cause the refusal.
  Bytes b = variable_bytes(0, 1, 1, 0, c.namlen, c.stored, {42.0});
  // Both readers take a name buffer and its capacity and must keep the same bounds. Each round has
  // its own stream, as the first reader moves the position.
  for (int reader = 0; reader < 2; ++reader) {
    Stream s(b);
    unsigned char buf[name_capacity + 16];
    std::memset(buf, canary, sizeof buf);
    char* name = reinterpret_cast<char*>(buf);
    std::int32_t type = -1, rows = -1, cols = -1, imagf = -1, hdr_len = -77;
    double* real = nullptr;
    double* imag = nullptr;
    int result;
    testing::internal::CaptureStdout();
    if (reader == 0) {
      result = loadmat(s.fp, &type, name, name_capacity, &rows, &cols, &imagf, &real, &imag);
    } else {
      result = load_header(s.fp, &type, name, name_capacity, &rows, &cols, &imagf, &hdr_len);
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // Adds the reader's name to the failures reported in the rest of this round.
    SCOPED_TRACE(reader == 0 ? "loadmat" : "load_header");
    EXPECT_EQ(result, 1);
    EXPECT_EQ(rows, 1) << "header values stay set";
    EXPECT_EQ(cols, 1);
    EXPECT_EQ(hdr_len, -77);
    for (std::size_t i = name_capacity; i < sizeof buf; ++i) {
      ASSERT_EQ(buf[i], canary) << "byte " << i << " past the name buffer was written";
    }
  }
}

// Each length here must be refused: zero leaves no room for a terminator, a negative one would
// turn huge if taken as unsigned, and 9 is one more than the buffer holds. The last two fit the
// buffer but do not end in a zero byte, so the result would not be a C string.
INSTANTIATE_TEST_SUITE_P(Lengths, NameBounds,
                         ::testing::Values(NameCase{"zero", 0, std::string("a\0", 2)},
                                           NameCase{"negative", -1, std::string("a\0", 2)},
                                           NameCase{"most_negative", std::numeric_limits<std::int32_t>::min(), "a"},
                                           NameCase{"one_over_capacity", 9, std::string("abcdefgh\0", 9)},
                                           NameCase{"far_over_capacity", 100000, std::string(100000, '\0')},
                                           NameCase{"no_terminator_at_capacity", 8, "abcdefgh"},
                                           NameCase{"no_terminator_short", 3, "abc"}),
                         case_label<NameCase>);

// The accepted side of the bound: 7 letters and the terminator make exactly 8.
TEST(NameCapacity, NameFillingCapacityExactlyIsAccepted) {
  Stream s(variable_bytes(0, 1, 1, 0, 8, std::string("abcdefg\0", 8), {42.0}));
  Loaded got;
  ASSERT_EQ(got.load(s.fp, name_capacity), 0);
  EXPECT_STREQ(got.name, "abcdefg");
  // The real buffer is longer than the capacity given, so the byte just past it shows whether the
  // limit was kept.
  EXPECT_EQ(got.name[name_capacity], 'x');
  EXPECT_EQ(got.real_values(), std::vector<double>{42.0});
  got.release();
}

// ---------------------------------------------------------------- size limits

struct SizeCase {
  const char* label;
  std::int32_t rows, cols, imagf;
};
void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.label; }

class TooBig : public ::testing::TestWithParam<SizeCase> {};

TEST_P(TooBig, RefusedWithMessage) {
  const SizeCase& c = GetParam();
  // Only the header and name are present: a reader that tried to read the
  // elements instead of refusing would fail silently and miss the message.
  Stream s(variable_bytes(0, c.rows, c.cols, c.imagf, 2, std::string("v\0", 2), {}));
  Loaded got;
  testing::internal::CaptureStdout();
  EXPECT_EQ(got.load(s.fp), 1);
  // The text is compared whole, with its line breaks, so changing the message in loadmat means
  // changing it here and in the memory tests.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nError: Variable too big to load\n");
  EXPECT_EQ(got.rows, c.rows);
  EXPECT_EQ(got.cols, c.cols);
}

constexpr std::int32_t i32_max = std::numeric_limits<std::int32_t>::max();

// For both_negative the product is +4, so the signs must be checked before multiplying. With the
// largest counts the elements, about 4.6e18, still fit in 64 bits, but 8 bytes for each give about
// 3.7e19, past the limit of about 1.8e19.
INSTANTIATE_TEST_SUITE_P(Headers, TooBig,
                         ::testing::Values(SizeCase{"negative_rows", -1, 3, 0}, SizeCase{"negative_cols", 3, -2, 1},
                                           SizeCase{"both_negative", -2, -2, 0},
                                           SizeCase{"bytes_overflow_64_bits", i32_max, i32_max, 0},
                                           SizeCase{"bytes_overflow_64_bits_complex", i32_max, i32_max, 1}),
                         case_label<SizeCase>);

// load_header passes on the counts as stored, even negative ones; whoever calls it must check them
// before computing a size.
TEST(LoadHeader, DoesNotJudgeSizes) {
  Stream s(variable_bytes(0, -1, i32_max, 0, 2, std::string("v\0", 2), {}));
  std::int32_t type = -1, rows = 0, cols = 0, imagf = -1, hdr_len = -1;
  char name[4];
  EXPECT_EQ(load_header(s.fp, &type, name, sizeof name, &rows, &cols, &imagf, &hdr_len), 0);
  EXPECT_EQ(rows, -1);
  EXPECT_EQ(cols, i32_max);
  EXPECT_EQ(hdr_len, 22);
}

// ---------------------------------------------------------------- memory taken

// A pipe that holds the bytes, its writing end closed: a stream that cannot
// seek, and so cannot tell how much it holds.
struct PipeStream {
  std::FILE* fp = nullptr;
  explicit PipeStream(const Bytes& content) {
    int fds[2];
    if (pipe(fds) != 0) {
      ADD_FAILURE() << "pipe";
      // fp stays null, which stops the test at its own check and keeps the destructor from closing
      // a stream that was never opened.
      return;
    }
    // The contents are small enough for the pipe's buffer, so the write
    // does not wait for a reader.
    EXPECT_EQ(write(fds[1], content.data(), content.size()), static_cast<ssize_t>(content.size()));
    // With no writing end open, a reader that runs out of bytes sees the end of the stream instead
    // of waiting for more.
    close(fds[1]);
    // The stream takes over the descriptor, so fclose in the destructor closes the pipe's reading
    // end as well.
    fp = fdopen(fds[0], "rb");
    EXPECT_NE(fp, nullptr);
  }
  ~PipeStream() {
    if (fp != nullptr) {
      std::fclose(fp);
    }
  }
  PipeStream(const PipeStream&) = delete;
  PipeStream& operator=(const PipeStream&) = delete;
};

enum class Source { file, pipe };

struct MemoryCase {
  const char* label;
  Source source;
  std::int32_t rows, cols, imagf;
  std::size_t stored;  // bytes after the name: elements 0.5, 1.5, 2.5, ...
  int refuse_call;     // the malloc request that fails, counted from 1; 0 for none
  // The sizes expected in order, with a refused request included.
  std::vector<std::size_t> requests;
  int result;
  bool message;  // "Variable too big to load"
};
void PrintTo(const MemoryCase& c, std::ostream* os) { *os << c.label; }

class MemoryTaken : public ::testing::TestWithParam<MemoryCase> {};

// What loadmat asks of malloc is recorded: a stream that can tell how much
// it holds never gets more memory than that (and one element), however
// large the header's counts; one that cannot is read as it always was.
TEST_P(MemoryTaken, AllocationsFollowTheStream) {
  const MemoryCase& c = GetParam();
  Bytes b = variable_bytes(0, c.rows, c.cols, c.imagf, 2, std::string("v\0", 2), {});
  const std::size_t header_and_name = b.size();
  // Appends at least one element more than needed, and the resize below cuts the excess. With
  // stored = 20 that is three elements cut down to two and a half.
  for (std::size_t i = 0; i < c.stored / sizeof(double) + 1; ++i) {
    append_f64(b, 0.5 + static_cast<double>(i));
  }
  b.resize(header_and_name + c.stored);

  // Only the stream the case asks for is built. It sits in an optional outside the expression that
  // makes it, so that it stays open to the end of the test.
  std::optional<Stream> file;
  std::optional<PipeStream> pipe_stream;
  std::FILE* fp = c.source == Source::file ? file.emplace(b).fp : pipe_stream.emplace(b).fp;
  ASSERT_NE(fp, nullptr);

  Loaded got;
  std::vector<std::size_t> requests;
  testing::internal::CaptureStdout();
  int result;
  {
    // The watch lives only around the load, so requests made by the test's own setup and checks
    // are not recorded. The list is copied out before the watch ends.
    MallocWatch watch(c.refuse_call);
    result = got.load(fp);
    requests = watch.requests();
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message ? "\nError: Variable too big to load\n" : "");
  EXPECT_EQ(result, c.result);
  EXPECT_EQ(requests, c.requests);
  if (result != 0) {
    if (!c.message) {
      // A short read ends where reading the whole part would have ended.
      EXPECT_TRUE(std::feof(fp));
      // A pipe has no position to ask for, so only a file is checked.
      if (c.source == Source::file) {
        EXPECT_EQ(std::ftell(fp), static_cast<long>(b.size()));
      }
    }
    return;  // nothing to free: leaks show in the sanitizer and valgrind runs
  }
  const std::size_t n = static_cast<std::size_t>(c.rows) * c.cols;
  std::vector<double> expected(n);
  for (std::size_t i = 0; i < n; ++i) {
    expected[i] = 0.5 + static_cast<double>(i);
  }
  EXPECT_EQ(got.real_values(), expected);
  if (c.imagf != 0) {
    for (std::size_t i = 0; i < n; ++i) {
      // The stored values run on from the real part: for 2 by 3 the real part is 0.5 to 5.5 and
      // the imaginary part 6.5 to 11.5.
      expected[i] = 0.5 + static_cast<double>(n + i);
    }
    EXPECT_EQ(got.imag_values(), expected);
  }
  if (c.source == Source::file) {
    // Holds even when more bytes follow: with 72 stored and a real 2 by 2 variable the position
    // must be 22 + 32 = 54.
    EXPECT_EQ(std::ftell(fp), static_cast<long>(header_and_name + n * sizeof(double) * (c.imagf != 0 ? 2 : 1)))
        << "the stream stands right after the variable";
  }
  got.release();
}

// For a file each request is the smaller of the part's size and the whole elements left plus one:
// 24 bytes left give 32, 20 give 16 + 8 = 24. After a real part of 8000 bytes, 8016 stored leave
// 16, hence 24. An empty part asks for 1 byte. A pipe gets the part's full size, so its 800 MB
// request is refused by the watch and that memory is never really taken.
INSTANTIATE_TEST_SUITE_P(
    Streams, MemoryTaken,
    ::testing::Values(
        MemoryCase{"claims_800_mb_holds_3_elements", Source::file, 10000, 10000, 0, 24, 0, {32}, 1, false},
        MemoryCase{"claims_800_mb_holds_nothing", Source::file, 10000, 10000, 0, 0, 0, {8}, 1, false},
        MemoryCase{"claims_800_mb_holds_part_of_an_element", Source::file, 10000, 10000, 0, 20, 0, {24}, 1, false},
        MemoryCase{"claims_16_pib_holds_2_elements", Source::file, i32_max, 1 << 20, 0, 16, 0, {24}, 1, false},
        MemoryCase{"claims_800_mb_complex_holds_1_element", Source::file, 10000, 10000, 1, 8, 0, {16}, 1, false},
        MemoryCase{"cut_in_imaginary_part", Source::file, 1, 1000, 1, 8016, 0, {8000, 24}, 1, false},
        MemoryCase{"whole_complex_variable", Source::file, 2, 3, 1, 96, 0, {48, 48}, 0, false},
        MemoryCase{"another_variable_follows", Source::file, 2, 2, 0, 72, 0, {32}, 0, false},
        MemoryCase{"empty_variable", Source::file, 0, 5, 1, 8, 0, {1, 1}, 0, false},
        MemoryCase{"real_part_refused", Source::file, 2, 3, 1, 96, 1, {48}, 1, true},
        MemoryCase{"imaginary_part_refused", Source::file, 2, 3, 1, 96, 2, {48, 48}, 1, true},
        MemoryCase{"pipe_whole_complex_variable", Source::pipe, 2, 3, 1, 96, 0, {48, 48}, 0, false},
        MemoryCase{"pipe_cut_in_real_part", Source::pipe, 2, 3, 0, 20, 0, {48}, 1, false},
        MemoryCase{"pipe_claims_800_mb_refused", Source::pipe, 10000, 10000, 0, 24, 1, {800000000}, 1, true}),
    case_label<MemoryCase>);

// ---------------------------------------------------------------- text codes

struct TextCase {
  const char* label;
  std::vector<double> codes;
  std::string expected;
};
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.label; }

class TextCodes : public ::testing::TestWithParam<TextCase> {};

TEST_P(TextCodes, StoresLowByteOfTruncatedCodeAndTerminator) {
  const TextCase& c = GetParam();
  const std::int32_t count = static_cast<std::int32_t>(c.codes.size());
  // Four bytes more than the codes need, filled with a mark, so that a write past the terminator
  // can be seen.
  std::vector<char> text(c.codes.size() + 4, '#');
  matc_str_cnv(text.data(), c.codes.data(), count);
  // Compared by length, because some expected texts contain zero bytes.
  EXPECT_EQ(std::string(text.data(), c.codes.size()), c.expected);
  EXPECT_EQ(text[c.codes.size()], '\0');
  EXPECT_EQ(text[c.codes.size() + 1], '#') << "only count + 1 bytes may be written";
}

constexpr double inf = std::numeric_limits<double>::infinity();

// A code is truncated and its low byte kept: 105.9 gives 105, 'i'; -1.9 gives -1, byte 0xFF; 321 =
// 256 + 65 gives 'A'. Codes that are not finite or lie outside the 32-bit range give '?'.
// 2147483647.5 counts as outside although it would truncate to a value in range, so the limit
// applies to the code before truncation.
INSTANTIATE_TEST_SUITE_P(
    Codes, TextCodes,
    ::testing::Values(TextCase{"hi", {72.0, 105.9}, "Hi"}, TextCase{"none", {}, ""},
                      TextCase{"negative_truncates_toward_zero", {-1.9, -0.5}, std::string("\xFF\0", 2)},
                      TextCase{"low_eight_bits", {321.0, 65536.0 + 66.0, 2147483647.0}, "AB\xFF"},
                      TextCase{"int32_min_in_range", {-2147483648.0}, std::string("\0", 1)},
                      TextCase{"not_finite", {std::numeric_limits<double>::quiet_NaN(), inf, -inf, 79.0}, "???O"},
                      TextCase{"outside_int32", {2147483648.0, -2147483649.0, 1e300, 2147483647.5}, "????"}),
    case_label<TextCase>);

// A negative count is treated as zero: the terminator is written, the code is ignored and the next
// byte stays as it was.
TEST(TextCount, NegativeCountGivesEmptyText) {
  const double codes[] = {72.0};
  char text[3] = {'#', '#', '#'};
  matc_str_cnv(text, codes, -3);
  EXPECT_EQ(text[0], '\0');
  EXPECT_EQ(text[1], '#');
}

}  // namespace
