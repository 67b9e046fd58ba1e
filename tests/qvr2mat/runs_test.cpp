// Whole runs on files with something to judge: what goes to standard error,
// the exit status, and which files exist afterwards (an output complete or
// none, never a temporary left behind).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "case_sizes.h"
#include "file_store.h"
#include "run_helpers.h"

namespace {

using fixture::bytes;
using namespace qvr2mat_test;

// Starts from the fixture's defaults and sets the fields the tests later read back. Callers that
// need another version, other names or ranges change the returned header before encoding it, as
// version_3 and long_second_name do.
fixture::native_header native(std::int32_t format, std::int32_t nchan, std::int32_t length,
                              const std::string& comment) {
  fixture::native_header h;
  h.format = format;
  h.nchan = nchan;
  h.length = length;
  h.domain_name = "time";
  h.comment = comment;
  // 0.1f has no exact binary value, so a test on i1 must compare with 0.1f widened to double, not
  // with 0.1. The start of -2.5 is exact and can be compared as written.
  h.incr = 0.1f;
  h.start = -2.5f;
  // Up to 64 channels get a name each, ch1 to ch64; from 65 on the program treats the file as an
  // ensemble, and the header carries a single name. A header with 65536 channels therefore stays
  // small.
  for (int c = 0; c < (nchan > 64 ? 1 : nchan); ++c) h.names.push_back("ch" + std::to_string(c + 1));
  return h;
}

// One channel of two int16 samples, 5 and -6, which end the case: dropping its last 2 bytes loses
// exactly one sample. Several tests look for these two values again after a conversion.
bytes sound_case() { return fixture::native_case(native(2, 1, 2, "ok"), fixture::i16_samples({5, -6})); }

// The header alone, with no data. The rows that use it give a format that VMS files do not carry
// (1, -1 or -2) and put 512 zero bytes behind it where the data would be.
fixture::vms_header vms(std::int32_t format) {
  fixture::vms_header h;
  h.format = format;
  h.nchan = 1;
  h.length = 4;
  h.comment = "written on VMS";
  h.names = {"v"};
  return h;
}

// Builds on native() and then raises the version, so the third dimension applies: the array has
// nchan x nrlzns columns of length rows. The format is 1, one byte a sample, so version_3(1, 2, 2)
// needs 4 bytes of data.
fixture::native_header version_3(std::int32_t nchan, std::int32_t nrlzns, std::int32_t length) {
  fixture::native_header h = native(1, nchan, length, "v3");
  h.version = 3;
  h.ndim = 3;
  h.nrlzns = nrlzns;
  return h;
}

// 80 characters are one more than the 79 a name may have. The first name stays sound, so the
// message has to point to channel 2 and cannot pass by naming the first channel.
fixture::native_header long_second_name() {
  fixture::native_header h = native(2, 2, 2, "names");
  h.names[1] = std::string(80, 'n');
  return h;
}

// {in} in an expected text stands for the input's path, {out} for the
// output's, {base} for the output's without its extension.
std::string expand(std::string text, const std::string& input, const std::string& output) {
  // Cuts at the last dot, so dots in the folder's name do no harm: /tmp/a.b/in.mat gives
  // /tmp/a.b/in. The --split messages need this, since they name the outputs together as
  // base-*.mat.
  const std::string base = output.substr(0, output.rfind('.'));
  for (const auto& [mark, by] :
       {std::pair<std::string, std::string>{"{in}", input}, {"{out}", output}, {"{base}", base}}) {
    // Stepping by the length of the inserted path skips what was just put in, so a path that
    // itself held the mark could not make the loop run for ever.
    for (std::size_t at = 0; (at = text.find(mark, at)) != std::string::npos; at += by.size())
      text.replace(at, mark.size(), by);
  }
  return text;
}

// A row is one whole run on one input file. The standard error is compared in full, so the text,
// the order and the number of the messages are all part of what a row fixes.
struct judgement_row {
  const char* name;
  bytes file;
  // Without the input's path, which the test adds at the end once the folder exists.
  std::vector<std::string> options;
  int status;
  const char* err;  // with {in} and {out}
  // A double because load_mat widens what it reads to double. It counts the cases the headers
  // give, converted or not: a file whose second case has no samples still has 2, while a rejected
  // second header leaves 1.
  double ncases;    // of the output; -1: no output
};

// GoogleTest finds this by argument-dependent lookup and prints a failing row by its name;
// otherwise it would dump the bytes of the struct.
void PrintTo(const judgement_row& row, std::ostream* os) { *os << row.name; }

class Judgements : public testing::TestWithParam<judgement_row> {};

// Runs with no -o, so the output's name has to come from the input's: in.qvr gives in.mat beside
// it. The input goes in last, after the row's options.
TEST_P(Judgements, AsTheModuleJudges) {
  const judgement_row& row = GetParam();
  temp_folder dir;
  const std::string in = dir.write("in.qvr", row.file);
  const std::string out = dir.path("in.mat");
  std::vector<std::string> args = row.options;
  args.push_back(in);
  const run_result r = run(args);
  EXPECT_EQ(r.status, row.status);
  EXPECT_EQ(r.err, expand(row.err, in, out));
  EXPECT_EQ(r.out, "");
  // The listing must hold the input alone, which catches a partial output and a leftover temporary
  // alike. The return is needed because there is no file for load_mat to read.
  if (row.ncases < 0) {
    EXPECT_EQ(dir.listing(), std::vector<std::string>{"in.qvr"}) << "no output, no temporary";
    return;
  }
  EXPECT_EQ(dir.listing(), (std::vector<std::string>{"in.mat", "in.qvr"}));
  const std::vector<mat_variable> vars = load_mat(out);
  const mat_variable* n = find(vars, "ncases");
  // A fatal assertion, as the next line dereferences the pointer.
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->values, std::vector<double>{row.ncases});
}

// Numbers behind some rows: the short bitmap wants 2 channels x 12 samples = 24 bits and has 2
// bytes, so 16. The row for too many columns has 65536 x 32768 = 2^31, one more than a signed
// 32-bit count holds. An i32(7) with 28 zero bytes is a header of an unknown version;
// i32(2).i32(1) is one that breaks off after 8 bytes. Cases refused for one reason share a message
// when their numbers run on: 2-4,7 in a file of 2 gives one for 3-4 and one for 7.
const judgement_row judgement_rows[] = {
    {"short_case_converts_with_its_zeros_counted",
     fixture::native_case(native(2, 1, 4, "short"), fixture::i16_samples({7, 8})),
     {},
     1,
     "qvr2mat: {in}: case 1: the data block is cut short: the file holds 2 of its 4 stored values\n",
     1},
    {"short_case_strict",
     fixture::native_case(native(2, 1, 4, "short"), fixture::i16_samples({7, 8})),
     {"--strict"},
     1,
     "qvr2mat: {in}: case 1: the data block is cut short: the file holds 2 of its 4 stored values\n"
     "qvr2mat: {out}: not written: 1 wanted case would hold zeros\n",
     -1},
    {"short_bitmap_counts_values_not_bytes",
     fixture::native_case(native(-1, 2, 12, "bits"), bytes().u8(0xff).u8(0xff)),
     {},
     1,
     "qvr2mat: {in}: case 1: the data block is cut short: the file holds 16 of its 24 stored values\n",
     1},
    {"rejected_header_ends_the_headers",
     bytes(sound_case()).i32(7).fill(28, '\0'),
     {},
     1,
     "qvr2mat: {in}: case 2: the headers end here (Warning: Bad QVR version number): nothing after case 1 is "
     "read\n",
     1},
    {"wanted_cases_past_a_rejected_header",
     bytes(sound_case()).i32(7).fill(28, '\0'),
     {"--cases", "1-3"},
     1,
     "qvr2mat: {in}: case 2: the headers end here (Warning: Bad QVR version number): nothing after case 1 is "
     "read\n"
     "qvr2mat: {in}: cases 2-3: not converted: the headers end after case 1 (ERROR: Error reading qvr file.)\n",
     1},
    {"wanted_cases_past_the_last",
     bytes(sound_case()).append(sound_case()),
     {"--cases", "2-4,7"},
     1,
     "qvr2mat: {in}: cases 3-4: not converted: the file holds 2 cases (ERROR: Error reading qvr file.)\n"
     "qvr2mat: {in}: case 7: not converted: the file holds 2 cases (ERROR: Error reading qvr file.)\n",
     2},
    {"wanted_case_past_the_last_v05_04",
     sound_case(),
     {"--cases", "1,2", "--release", "V05-04"},
     1,
     "qvr2mat: {in}: case 2: not converted: the file holds 1 case (Error reading qvr file)\n",
     1},
    {"wanted_cases_past_the_last_strict",
     sound_case(),
     {"--cases", "1-3", "--strict"},
     1,
     "qvr2mat: {in}: cases 2-3: not converted: the file holds 1 case (ERROR: Error reading qvr file.)\n"
     "qvr2mat: {out}: not written: 2 wanted cases cannot be converted\n",
     -1},
    {"header_cut_short",
     bytes(sound_case()).i32(2).i32(1),
     {},
     1,
     "qvr2mat: {in}: case 2: the headers end here (Warning: QVR header cut short): nothing after case 1 is read\n",
     1},
    {"header_cut_short_strict",
     bytes(sound_case()).i32(2).i32(1),
     {"--strict"},
     1,
     "qvr2mat: {in}: case 2: the headers end here (Warning: QVR header cut short): nothing after case 1 is read\n"
     "qvr2mat: {out}: not written: a damaged header ends the headers\n",
     -1},
    {"losses_of_two_kinds_strict",
     bytes(sound_case()).append(fixture::encode(native(2, 1, 0, "empty"))).i32(2).i32(1),
     {"--strict", "--split"},
     1,
     "qvr2mat: {in}: case 2: not converted: the case has no samples (ERROR: Reading data.)\n"
     "qvr2mat: {in}: case 3: the headers end here (Warning: QVR header cut short): nothing after case 2 is read\n"
     "qvr2mat: {base}-*.mat: not written: 1 wanted case cannot be converted, a damaged header ends the headers\n",
     -1},
    // The record still holds case 1's comment ("ok"): the message names case 2's own count.
    {"comment_too_long_names_its_count",
     bytes(sound_case()).append(fixture::encode(native(2, 1, 2, std::string(512, 'c')))),
     {},
     1,
     "qvr2mat: {in}: case 2: the headers end here (Comment too long: the header gives 512 characters, 511 at "
     "most): nothing after case 1 is read\n",
     1},
    {"channel_name_too_long_names_its_channel",
     bytes(sound_case()).append(fixture::encode(long_second_name())),
     {},
     1,
     "qvr2mat: {in}: case 2: the headers end here (Channel name too long: channel 2: the header gives 80 characters, "
     "79 at most): nothing after case 1 is read\n",
     1},
    {"vms_format_refused",
     bytes(sound_case()).append(fixture::encode(vms(1))).fill(512, '\0').append(sound_case()),
     {},
     1,
     "qvr2mat: {in}: case 2: not converted: VMS files do not carry its sample format, and no case after it can be "
     "found (ERROR: Format 1 not supported for VMS QVR files.)\n"
     "qvr2mat: {out}: written without 1 wanted case (its number is in the variable unconverted)\n",
     2},
    {"vms_format_refused_strict",
     bytes(sound_case()).append(fixture::encode(vms(1))).fill(512, '\0').append(sound_case()),
     {"--strict"},
     1,
     "qvr2mat: {in}: case 2: not converted: VMS files do not carry its sample format, and no case after it can be "
     "found (ERROR: Format 1 not supported for VMS QVR files.)\n"
     "qvr2mat: {out}: not written: 1 wanted case cannot be converted\n",
     -1},
    {"case_before_a_vms_refusal",
     bytes(sound_case()).append(fixture::encode(vms(-1))).fill(512, '\0'),
     {"--cases", "1"},
     0,
     "",
     2},
    {"case_behind_a_vms_refusal",
     bytes(sound_case()).append(fixture::encode(vms(-2))).fill(512, '\0'),
     {"--cases", "3"},
     1,
     "qvr2mat: {in}: case 3: not converted: no case after case 2 can be found (ERROR: Format -2 not supported for "
     "VMS QVR files.)\n"
     "qvr2mat: {out}: not written: no wanted case can be converted\n",
     -1},
    {"case_without_samples",
     bytes(sound_case()).append(fixture::encode(native(2, 3, 0, "empty"))),
     {},
     1,
     "qvr2mat: {in}: case 2: not converted: the case has no samples (ERROR: Reading data.)\n"
     "qvr2mat: {out}: written without 1 wanted case (its number is in the variable unconverted)\n",
     2},
    {"case_without_samples_strict",
     bytes(sound_case()).append(fixture::encode(native(2, 3, 0, "empty"))),
     {"--strict"},
     1,
     "qvr2mat: {in}: case 2: not converted: the case has no samples (ERROR: Reading data.)\n"
     "qvr2mat: {out}: not written: 1 wanted case cannot be converted\n",
     -1},
    {"data_missing",
     fixture::encode(native(4, 2, 8, "no data")),
     {},
     1,
     "qvr2mat: {in}: case 1: not converted: the data block is missing: the file holds none of its 16 stored values "
     "(ERROR: Reading data.)\n"
     "qvr2mat: {out}: not written: no wanted case can be converted\n",
     -1},
    {"ensemble",
     fixture::native_case(native(2, 65, 1, "many"), fixture::i16_samples(std::vector<std::int16_t>(65, 3))),
     {},
     0,
     "qvr2mat: {in}: case 1: WARNING: QVR file has many channels. Treating as an enesemble.\n",
     1},
    {"more_columns_than_a_level_4_file_holds",
     fixture::encode(version_3(65536, 32768, 1)).fill(16, '\1'),
     {},
     1,
     "qvr2mat: {in}: case 1: WARNING: QVR file has many channels. Treating as an enesemble.\n"
     "qvr2mat: {in}: case 1: not converted: 65536 channels x 32768 realisations are 2147483648 columns, more than a "
     "MAT level-4 variable holds (2147483647)\n"
     "qvr2mat: {out}: not written: no wanted case can be converted\n",
     -1},
    {"too_large_for_the_host",
     fixture::encode(version_3(64, 2147483647, 2147483647)).fill(16, '\1'),
     {},
     1,
     "qvr2mat: {in}: case 1: not converted: its array is too large for this computer (ERROR: Case too large to "
     "load.)\n"
     "qvr2mat: {out}: not written: no wanted case can be converted\n",
     -1},
    {"empty_file", bytes(), {}, 1, "qvr2mat: {in}: not a QVR file: it is empty\n", -1},
    {"too_few_bytes_for_a_header",
     bytes().raw("QV"),
     {},
     1,
     "qvr2mat: {in}: not a QVR file: its 2 bytes are too few for a header\n",
     -1},
    {"not_qvr",
     bytes().raw("\x89PNG\r\n\x1a\n").fill(40, 'p'),
     {},
     1,
     "qvr2mat: {in}: not a QVR file: its first header is refused (Warning: Bad QVR version number)\n",
     -1},
    {"first_header_cut",
     bytes().i32(2).i32(1),
     {},
     1,
     "qvr2mat: {in}: not a QVR file: its first header is refused (Warning: QVR header cut short)\n",
     -1},
    {"v05_04_has_no_version_3",
     fixture::native_case(version_3(1, 2, 2), bytes().fill(4, '\1')),
     {"--release", "V05-04"},
     1,
     "qvr2mat: {in}: not a QVR file: its first header is refused (Bad QVR version number)\n",
     -1},
    {"v05_04_texts",
     fixture::native_case(native(2, 65, 2, "short"), fixture::i16_samples({1})),
     {"--release", "V05-04"},
     1,
     "qvr2mat: {in}: case 1: QVR file has many channels. Treating as an enesemble\n"
     "qvr2mat: {in}: case 1: the data block is cut short: the file holds 1 of its 130 stored values\n",
     1},
};

// The row's name becomes part of the test's name, so it must be unique and made of letters, digits
// and underscores, or GoogleTest refuses it.
INSTANTIATE_TEST_SUITE_P(Rows, Judgements, testing::ValuesIn(judgement_rows),
                         [](const testing::TestParamInfo<judgement_row>& i) { return std::string(i.param.name); });

// Two channels of three samples want six values and the file holds four. The case still converts
// to its full size, with zeros at the end, and the loss shows in the exit status.
TEST(Runs, ShortCaseHoldsTheZerosTheModuleGives) {
  temp_folder dir;
  const std::string in =
      dir.write("s.qvr", fixture::native_case(native(2, 2, 3, ""), fixture::i16_samples({7, 8, -9, 10})));
  ASSERT_EQ(run({in}).status, 1);  // two values are lost
  const std::vector<mat_variable> vars = load_mat(dir.path("s.mat"));
  EXPECT_EQ(names_of(vars), (std::vector<std::string>{"ncases", "comments", "x1", "c1", "i1", "dn1", "cn1", "ds1"}));
  const mat_variable* x = find(vars, "x1");
  ASSERT_NE(x, nullptr);
  // The shape comes from the header, not from the data that is there.
  EXPECT_EQ(x->rows, 3);
  EXPECT_EQ(x->cols, 2);
  // Columns follow one another, a channel each: 7, 8, -9 is channel 1, and 10, 0, 0 is channel 2,
  // whose last two samples are missing from the file.
  EXPECT_EQ(x->values, (std::vector<double>{7, 8, -9, 10, 0, 0}));
}

// One file with a version 3 case and a bitmap case, to fix which variables each brings, in what
// order and with what type and shape. dims appears for the first case only, as the second has no
// third dimension.
TEST(Runs, VariablesOfEveryKind) {
  temp_folder dir;
  fixture::native_header v3 = native(2, 3, 2, "");
  v3.version = 3;
  v3.ndim = 3;
  v3.nrlzns = 2;
  // The empty middle name must keep its place in the joined list, which is why cn1 is expected to
  // read a||c.
  v3.names = {"a", "", "c"};
  std::vector<std::int16_t> samples;
  // 12 samples fill 2 rows x 3 channels x 2 realisations; rising values show at once any change of
  // order.
  for (int i = 1; i <= 12; ++i) samples.push_back(static_cast<std::int16_t>(i * 100));
  bytes file = fixture::native_case(v3, fixture::i16_samples(samples));
  // Two channels of three bits fit in one byte. The comment holds the separator and a printf
  // conversion on purpose: both must come out as they went in.
  file.append(fixture::native_case(native(-1, 2, 3, "bits|and %s"), bytes().u8(0x25)));
  const std::string in = dir.write("k.qvr", file);
  ASSERT_EQ(run({"-o", dir.path("k.mat"), in}).status, 0);

  const std::vector<mat_variable> vars = load_mat(dir.path("k.mat"));
  EXPECT_EQ(names_of(vars), (std::vector<std::string>{"ncases", "comments", "x1", "dims1", "c1", "i1", "dn1", "cn1",
                                                      "ds1", "x2", "c2", "i2", "dn2", "cn2", "ds2"}));
  // Records a failure for a missing variable and returns an empty one, so the checks after it go
  // on without a null pointer. ASSERT_NE cannot stand here, since GoogleTest's fatal assertions
  // need a function that returns void.
  const auto var = [&](const char* name) {
    const mat_variable* v = find(vars, name);
    EXPECT_NE(v, nullptr) << name;
    return v != nullptr ? *v : mat_variable{};
  };
  // A case number is padded to three characters and | stands between cases. Case 1 has an empty
  // comment and still keeps its entry.
  EXPECT_EQ(var("comments").text(), "  1: |  2: bits|and %s");
  EXPECT_EQ(var("comments").type, 1);
  EXPECT_EQ(var("comments").rows, 1);
  EXPECT_EQ(var("x1").rows, 2);
  EXPECT_EQ(var("x1").cols, 6);  // 3 channels x 2 realisations
  EXPECT_EQ(var("x1").values, (std::vector<double>{100, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 1100, 1200}));
  EXPECT_EQ(var("x1").type, 0);
  // Samples, channels, realisations, in that order: the sizes x1 would have as a three-dimensional
  // array, which it holds flattened to 2 x 6.
  EXPECT_EQ(var("dims1").values, (std::vector<double>{2, 3, 2}));
  EXPECT_EQ(var("dims1").rows, 1);
  // The empty text is 0 x 0, as mxCreateString makes it.
  EXPECT_EQ(var("c1").rows, 0);
  EXPECT_EQ(var("c1").cols, 0);
  EXPECT_EQ(var("c1").type, 1);
  EXPECT_EQ(var("cn1").text(), "a||c");
  // The header's single is widened, not rounded to the nearest decimal, so the expected value is
  // 0.1f as a double.
  EXPECT_EQ(var("i1").values, std::vector<double>{static_cast<double>(0.1f)});
  EXPECT_EQ(var("ds1").values, std::vector<double>{-2.5});
  EXPECT_EQ(var("dn2").text(), "time");
  EXPECT_EQ(var("x2").values, (std::vector<double>{1, 0, 1, 0, 0, 1}));  // 0x25, lowest bit first
  EXPECT_EQ(var("x2").cols, 2);
}

// One case of every format: int8, int16, float, scaled codes (channel 1 in
// [0, 1], channel 2 in [0, 131070]) and bits; then cases 6 to 10, the same
// formats in 300 samples each, for windows to cross.
bytes case_of_every_format() {
  // The end values of int8 are in the data, so a wrong sign or a narrowing shows up in the result.
  bytes file = fixture::native_case(native(1, 1, 4, "int8"), bytes().i8(-128).i8(127).i8(0).i8(5));
  file.append(fixture::native_case(native(2, 1, 4, "int16"), fixture::i16_samples({-32768, 32767, -1, 7})));
  // An infinity, a value near the top of the single range and 0.1f must pass through unchanged in
  // all three sample types.
  file.append(fixture::native_case(native(4, 1, 4, "float"), fixture::f32_samples({1.5f, 0.1f, -INFINITY, 3e38f})));
  fixture::native_header scaled = native(-2, 2, 2, "scaled");
  // With 65535 steps over the range, a code of channel 1 is worth 1/65535 and a code of channel 2
  // is worth 131070/65535 = 2. Channel 1's codes 65535 and 1 thus give 1 and 1/65535; channel 2's
  // codes 32768 and 1 give 65536 and 2.
  scaled.mins = {0, 0};
  scaled.maxs = {1, 131070};
  file.append(fixture::native_case(scaled, bytes().u16(65535).u16(1).u16(32768).u16(1)));
  // Ten bits need a second byte: 0x25 gives 1 0 1 0 0 1 0 0 and 0x02 gives the last two, 0 1. Its
  // other six bits are padding and must not come out as samples.
  file.append(fixture::native_case(native(-1, 1, 10, "bits"), bytes().u8(0x25).u8(0x02)));
  // The order repeats that of cases 1 to 5, so case 6 is int8, case 9 the scaled codes and case 10
  // the bits.
  for (const std::int32_t format : {1, 2, 4, -2, -1}) {
    fixture::native_header h = native(format, 3, 100, "long");
    // Channel 3 has the same minimum and maximum, a range of no width, so the scaling is also run
    // where one code step is worth nothing.
    h.mins = {-1, 0, 5};
    h.maxs = {1, 7, 5};
    bytes block;
    // The block is sized in bytes, not samples. For bits, 300 samples need 38 bytes, as 37 hold
    // only 296; for the other formats it is 300 times the sample's size.
    const std::int64_t block_bytes = format == -1 ? bitmap_bytes(300) : 300 * element_size(format);
    // The step 37 is odd, so the byte takes all 256 values before it repeats; a window put in the
    // wrong place is then very likely to change the file.
    for (std::int64_t i = 0; i < block_bytes; ++i) block.u8(static_cast<std::uint8_t>(i * 37 + 11));
    file.append(fixture::native_case(h, block));
  }
  return file;
}

// What one --type must give for cases 1 to 5. Cases 6 to 10 have no expected values here; they are
// checked only by comparing the two files written with different windows.
struct type_row {
  // Serves both as the argument of --type and as the stem of the output's name.
  const char* type;
  // The tens digit is the precision. With stored, int8 samples come out as int16 (30), because MAT
  // level 4 has no signed 8-bit type.
  std::int32_t words[5];                 // x1 ... x5's type words
  // Widening to double is exact for all of these types, so the comparisons need no tolerance.
  std::vector<double> values[5];         // x1 ... x5 as their types hold them, widened
  std::vector<std::string> scaled_case;  // the variables of case 4
};

// Each --type in its MAT types (the precision digit: 0 double, 1 single,
// 3 int16, 4 uint16, 5 uint8), with every value exact, over one window and
// over many (windows of 64 bytes: 8 doubles, 32 int16, 64 bits; the writer
// thread between them), byte for byte the same.
TEST(Runs, SampleTypes) {
  // 1/65535 is 2^-16 x (1 + 2^-16 + 2^-32 + ...). A double has room for the terms down to 2^-48 in
  // the bracket, a single only for the first two, which is why the single row expects 0x1.0001p-16
  // instead.
  const double one_code = 0x1.000100010001p-16;  // 1/65535 in double
  // Once the codes are scaled to values, their range is no longer needed; xmin4 and xmax4 are
  // there only with --type stored, whose codes mean nothing without them.
  const std::vector<std::string> plain_case{"x4", "c4", "i4", "dn4", "cn4", "ds4"};
  const std::vector<double> bits{1, 0, 1, 0, 0, 1, 0, 0, 0, 1};  // 0x25 0x02, lowest bit first
  const type_row rows[] = {
      {"double",
       {0, 0, 0, 0, 0},
       {{-128, 127, 0, 5},
        {-32768, 32767, -1, 7},
        {1.5, static_cast<double>(0.1f), -INFINITY, static_cast<double>(3e38f)},
        {1, one_code, 65536, 2},
        bits},
       plain_case},
      {"single",
       {10, 10, 10, 10, 10},
       {{-128, 127, 0, 5},
        {-32768, 32767, -1, 7},
        {1.5, static_cast<double>(0.1f), -INFINITY, static_cast<double>(3e38f)},
        {1, 0x1.0001p-16, 65536, 2},
        bits},
       plain_case},
      {"stored",
       {30, 30, 10, 40, 50},
       {{-128, 127, 0, 5},
        {-32768, 32767, -1, 7},
        {1.5, static_cast<double>(0.1f), -INFINITY, static_cast<double>(3e38f)},
        {65535, 1, 32768, 1},
        bits},
       {"x4", "xmin4", "xmax4", "c4", "i4", "dn4", "cn4", "ds4"}},
  };
  temp_folder dir;
  const std::string in = dir.write("t.qvr", case_of_every_format());
  for (const type_row& row : rows) {
    SCOPED_TRACE(row.type);
    const std::string one_window = dir.path(std::string(row.type) + ".mat");
    const std::string many_windows = dir.path(std::string(row.type) + "-8.mat");
    // Both runs must succeed before their files are compared, as a missing output would say
    // nothing about the windows.
    ASSERT_EQ(run({"--type", row.type, "-o", one_window, in}).status, 0);
    run_settings small_windows;
    // 300 samples are no multiple of 8, so the long cases also end in a window that is only partly
    // filled.
    small_windows.window_samples = 8;
    ASSERT_EQ(run({"--type", row.type, "-o", many_windows, in}, small_windows).status, 0);
    // Comparing the whole files, not the values read back, also covers the headers, the names and
    // the order of the variables.
    EXPECT_EQ(read_file(many_windows), read_file(one_window));

    const std::vector<mat_variable> vars = load_mat(one_window);
    for (int k = 0; k < 5; ++k) {
      const mat_variable* x = find(vars, "x" + std::to_string(k + 1));
      ASSERT_NE(x, nullptr) << k + 1;
      EXPECT_EQ(x->type, row.words[k]) << k + 1;
      EXPECT_EQ(x->values, row.values[k]) << k + 1;
    }
    EXPECT_EQ(find(vars, "x4")->rows, 2);
    EXPECT_EQ(find(vars, "x4")->cols, 2);
    // Names are kept in file order, so this fixes the place of xmin4 and xmax4 as well as their
    // presence. The last character is enough to pick case 4: the numbers go up to 10, and no other
    // one ends in 4.
    std::vector<std::string> scaled_case;
    for (const std::string& name : names_of(vars))
      if (name.back() == '4') scaled_case.push_back(name);
    EXPECT_EQ(scaled_case, row.scaled_case);
  }
  // The size check that ends this test adds up so: cases 1 to 5 save 24 + 24 + 16 + 24 + 70 = 158
  // bytes. Cases 6 to 9 have 300 samples instead of 4 and save 75 x 88 = 6600; case 10 has 300
  // instead of 10 and saves 30 x 70 = 2100. The ranges cost 2 x 42 + 2 x 50 = 184, and 158 + 6600
  // + 2100 - 184 = 8674.
  const std::vector<mat_variable> stored = load_mat(dir.path("stored.mat"));
  EXPECT_EQ(find(stored, "xmin4")->values, (std::vector<double>{0, 0}));
  EXPECT_EQ(find(stored, "xmax4")->values, (std::vector<double>{1, 131070}));
  // The range stays double although the samples are uint16, so that scaling the codes later loses
  // nothing.
  EXPECT_EQ(find(stored, "xmax4")->type, 0);
  EXPECT_EQ(find(stored, "xmax4")->rows, 1);
  // Samples of 2, 2, 4, 2 and 1 bytes instead of 8 save 24 + 24 + 16 + 24 +
  // 70 bytes in cases 1 to 5 and 75 times that in cases 6 to 10; xmin and
  // xmax take 42 bytes each for case 4, 50 for case 9.
  EXPECT_EQ(read_file(dir.path("double.mat")).size() - read_file(dir.path("stored.mat")).size(), 8674u);
}

// An ensemble stores one range for all its channels: one xmin and one xmax.
TEST(Runs, StoredCodesOfAnEnsemble) {
  temp_folder dir;
  // 65 is the smallest number of channels that makes an ensemble.
  fixture::native_header h = native(-2, 65, 1, "ensemble");
  h.mins = {-2};
  h.maxs = {2};
  bytes codes;
  // The largest code is 64 x 1000 = 64000, still within 16 bits, so each channel has a code of its
  // own and the last one identifies its channel.
  for (int c = 0; c < 65; ++c) codes.u16(static_cast<std::uint16_t>(c * 1000));
  const std::string in = dir.write("e.qvr", fixture::native_case(h, codes));
  ASSERT_EQ(run({"-q", "--type", "stored", in}).status, 0);
  const std::vector<mat_variable> vars = load_mat(dir.path("e.mat"));
  EXPECT_EQ(find(vars, "x1")->values[64], 64000);
  EXPECT_EQ(find(vars, "xmin1")->values, std::vector<double>{-2});
  EXPECT_EQ(find(vars, "xmax1")->values, std::vector<double>{2});
  // One column, not 65: the range is not repeated for the channels.
  EXPECT_EQ(find(vars, "xmax1")->cols, 1);
}

// Two channels of 700001 samples make 1400002, more than the 1048576 of one window. The border
// between windows falls inside channel 2, and the border between channels inside the first window,
// so neither can hide a mistake in the other.
TEST(Runs, CaseOfManyWindowsKeepsEverySample) {
  // Past one window (2^20 samples): converted on threads and written by the
  // writer thread; every sample must be where a single read puts it.
  const std::int32_t length = 700001;
  temp_folder dir;
  bytes data;
  for (std::int64_t i = 0; i < 2 * length; ++i) data.u8(static_cast<std::uint8_t>(i * 37 + 11));
  const std::string in = dir.write("w.qvr", fixture::native_case(native(1, 2, length, "wide"), data));
  ASSERT_EQ(run({"--cases", "1", in}).status, 0);
  const std::vector<mat_variable> vars = load_mat(dir.path("w.mat"));
  const mat_variable* x = find(vars, "x1");
  ASSERT_NE(x, nullptr);
  ASSERT_EQ(x->values.size(), static_cast<std::size_t>(2 * length));
  // Counts the mismatches and checks once, so that a shifted window gives one failure and not
  // hundreds of thousands.
  std::int64_t wrong = 0;
  // The expected value goes through uint8 to wrap and then int8 to take its sign: for i = 4, 4 x
  // 37 + 11 = 159, which reads as -97.
  for (std::int64_t i = 0; i < 2 * length; ++i)
    wrong += x->values[static_cast<std::size_t>(i)] != static_cast<std::int8_t>(static_cast<std::uint8_t>(i * 37 + 11));
  EXPECT_EQ(wrong, 0);
}

TEST(Runs, SplitWritesOneFilePerCaseAndTheIndex) {
  temp_folder dir;
  bytes file;
  for (int k = 1; k <= 12; ++k)
    file.append(k == 3 ? fixture::encode(native(2, 1, 0, "none"))
                       : fixture::native_case(native(2, 1, 1, "c" + std::to_string(k)),
                                              fixture::i16_samples({static_cast<std::int16_t>(k)})));
  const std::string in = dir.write("r.qvr", file);
  const run_result r = run({"--split", in});
  EXPECT_EQ(r.status, 1);  // case 3 has no samples
  EXPECT_EQ(r.err, "qvr2mat: " + in + ": case 3: not converted: the case has no samples (ERROR: Reading data.)\n");
  // In the sorted order that listing() gives: digits come before the i of index, and - before the
  // dot of r.qvr.
  std::vector<std::string> expected{"r-01.mat", "r-02.mat"};
  for (int k = 4; k <= 12; ++k) expected.push_back((k < 10 ? "r-0" : "r-") + std::to_string(k) + ".mat");
  expected.push_back("r-index.mat");
  expected.push_back("r.qvr");
  EXPECT_EQ(dir.listing(), expected);

  const std::vector<mat_variable> seven = load_mat(dir.path("r-07.mat"));
  // In a file of its own a case's variables carry no number; x1 of a single output is x here.
  EXPECT_EQ(names_of(seven), (std::vector<std::string>{"x", "c", "i", "dn", "cn", "ds"}));
  EXPECT_EQ(find(seven, "x")->values, std::vector<double>{7});
  EXPECT_EQ(find(seven, "c")->text(), "c7");
  const std::vector<mat_variable> index = load_mat(dir.path("r-index.mat"));
  EXPECT_EQ(names_of(index), (std::vector<std::string>{"ncases", "comments", "unconverted"}));
  // All twelve are counted, the one without samples too; unconverted tells which it was.
  EXPECT_EQ(find(index, "ncases")->values, std::vector<double>{12});
  EXPECT_EQ(find(index, "unconverted")->values, std::vector<double>{3});
  EXPECT_EQ(find(index, "unconverted")->rows, 1);

  // Named from -o, the selection only.
  const run_result again = run({"--split", "--cases", "2,11", "-o", dir.path("sel.mat"), in});
  EXPECT_EQ(again.status, 0) << again.err;
  // A case's file must not depend on the output's name or on which other cases were selected.
  EXPECT_EQ(read_file(dir.path("sel-02.mat")), read_file(dir.path("r-02.mat")));
  EXPECT_EQ(read_file(dir.path("sel-11.mat")), read_file(dir.path("r-11.mat")));
  // Cases 2 and 11 both convert: no unconverted in this index.
  EXPECT_EQ(names_of(load_mat(dir.path("sel-index.mat"))), (std::vector<std::string>{"ncases", "comments"}));
}

// Goes through the three answers to a taken name: refusing by default, replacing with -f, keeping
// with -n. The old contents are not a MAT file, so a single changed byte would show.
TEST(Runs, ExistingOutputNeedsForce) {
  temp_folder dir;
  const std::string in = dir.write("e.qvr", sound_case());
  const std::string out = dir.write("e.mat", bytes().raw("old"));
  const run_result refused = run({in});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, "qvr2mat: " + out + ": already exists (-f overwrites it)\n");
  EXPECT_EQ(read_file(out), "old");
  const run_result forced = run({"-f", in});
  EXPECT_EQ(forced.status, 0);
  EXPECT_EQ(find(load_mat(out), "x1")->values, (std::vector<double>{5, -6}));
  // Replacing must leave no temporary beside the new file.
  EXPECT_EQ(dir.listing(), (std::vector<std::string>{"e.mat", "e.qvr"}));

  // -n keeps it, and that is no failure.
  dir.write("e.mat", bytes().raw("old"));
  const run_result kept = run({"-n", in});
  EXPECT_EQ(kept.status, 0);
  EXPECT_EQ(kept.err, "qvr2mat: " + out + ": already there: kept (-n)\n");
  EXPECT_EQ(read_file(out), "old");
}

// Outputs on the file system, each name taken by another run's output the
// moment this run starts writing it: two runs on one output, this the slower.
class store_raced_by_another_run : public file_store {
 public:
  // The base class opens its stream first, and only then does the file appear under the output's
  // own name. The conversion has thus begun with the name free and finds it taken when it comes to
  // finish. The ofstream is a temporary, so its text is written and closed by the end of that
  // statement.
  std::FILE* begin(const std::string& name, std::int64_t expected_bytes, std::string& error) override {
    std::FILE* stream = file_store::begin(name, expected_bytes, error);
    std::ofstream(name, std::ios::binary) << "the other run's";
    return stream;
  }
};

// Outputs on the file system, the input cut short to `keep` bytes the
// moment the output of case 1 of --split starts: a file cut while it is
// converted.
class store_cutting_the_input : public file_store {
 public:
  // keep is the length in bytes the input is left with, not the number of bytes removed.
  store_cutting_the_input(std::string input, off_t keep) : input_(std::move(input)), keep_(keep) {}
  std::FILE* begin(const std::string& name, std::int64_t expected_bytes, std::string& error) override {
    // Matches the file of case 1 only while the input has fewer than ten cases, since numbers are
    // padded beyond that. The length check comes first, as size() - 6 would wrap round for a
    // shorter name and compare() would throw. The cut is made before the output is begun, hence
    // before case 1's samples are read.
    if (name.size() >= 6 && name.compare(name.size() - 6, 6, "-1.mat") == 0) truncate(input_.c_str(), keep_);
    return file_store::begin(name, expected_bytes, error);
  }

 private:
  std::string input_;
  off_t keep_;
};

// The headers were whole when they were read, so the loss can only be noticed during the
// conversion. Without --strict the case is written with a zero; with it the case's file is
// dropped, while the index stays in both.
TEST(Runs, FileCutWhileItIsConverted) {
  struct row {
    std::vector<std::string> options;
    const char* err;  // {in}, and {out} for case 1's output
    std::vector<std::string> listing;
  };
  const row rows[] = {
      {{"--split"},
       "qvr2mat: {in}: case 1: the data block is cut short: the file holds 1 of its 2 stored values\n",
       {"r-1.mat", "r-index.mat", "r.qvr"}},
      {{"--split", "--strict"},
       "qvr2mat: {in}: case 1: the data block is cut short: the file holds 1 of its 2 stored values\n"
       "qvr2mat: {out}: not written: the case could not be converted whole\n",
       {"r-index.mat", "r.qvr"}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(testing::PrintToString(r.options));
    temp_folder dir;
    const std::string in = dir.write("r.qvr", sound_case());
    // Two bytes less take away the second int16 sample, so the file holds 1 of 2. The folder and
    // input are made anew for each row because the run leaves the input damaged.
    store_cutting_the_input store(in, static_cast<off_t>(sound_case().str().size()) - 2);
    std::vector<std::string> args = r.options;
    args.push_back(in);
    run_settings settings;
    settings.store = &store;
    const run_result got = run(args, settings);
    EXPECT_EQ(got.status, 1);
    // {out} is case 1's own file here, unlike in the judgement rows, where it is the single
    // output.
    EXPECT_EQ(got.err, expand(r.err, in, dir.path("r-1.mat")));
    EXPECT_EQ(dir.listing(), r.listing);
  }
}

// Outputs on the file system; the moment the output of case 1 of --split
// (or the one output) starts, `change` is done to the input.
class store_changing_the_input : public file_store {
 public:
  store_changing_the_input(std::function<void()> change) : change_(std::move(change)) {}
  std::FILE* begin(const std::string& name, std::int64_t expected_bytes, std::string& error) override {
    // Both endings have six characters, so one length check does for both. The second one ties
    // this store to inputs called r.qvr, whose single output is r.mat.
    const bool first = name.size() >= 6 && (name.compare(name.size() - 6, 6, "-1.mat") == 0 ||
                                            name.compare(name.size() - 6, 6, "/r.mat") == 0);
    // Empties change_ before calling what it held, so the change is made once, however often an
    // output of that name is begun.
    if (first && change_) std::exchange(change_, nullptr)();
    return file_store::begin(name, expected_bytes, error);
  }

 private:
  std::function<void()> change_;
};

// The file is still the one indexed while it holds the headers the index
// was read from, unchanged: bytes appended to it, or another file put under
// its name, change nothing of what is read; bytes rewritten in place, or a
// cut into the headers, end the run before the next case.
TEST(Runs, FileChangedWhileItIsConverted) {
  const bytes two = bytes(sound_case()).append(sound_case());
  const std::string changed = "the file changed since it was opened";
  // One way of changing the input, with what it leads to when the run is split and when it writes
  // a single output. A split run has case 1 in place already and keeps it; a single output cannot
  // be whole without case 2 and is dropped.
  struct row {
    const char* what;
    std::function<void(const std::string&)> change;
    int status;
    std::vector<std::string> split_err;  // after "qvr2mat: ", {in} and {out} for the output of case 2
    std::vector<std::string> split_listing;
    std::vector<std::string> single_err;  // {out} the one output
  };
  // Opening for both reading and writing leaves the rest of the file as it is; writing alone would
  // empty it. The stream is closed before utimensat runs, so its write cannot move the time again,
  // and the set time differs from the old one even if both writes fall within one tick of the
  // clock.
  const auto rewrite = [](const std::string& in) {
    std::fstream(in, std::ios::in | std::ios::out | std::ios::binary).write("\x02", 1);
    const timespec times[2] = {{978307200, 0}, {978307200, 0}};  // 2001-01-01: surely not its own
    utimensat(AT_FDCWD, in.c_str(), times, 0);
  };
  // Added behind the second case, where no indexed header or sample lies.
  const auto append = [](const std::string& in) {
    std::ofstream(in, std::ios::binary | std::ios::app) << std::string(1000, 'x');
  };
  // Into the second header: case 1 is whole still.
  const auto cut = [](const std::string& in) { truncate(in.c_str(), static_cast<off_t>(sound_case().size()) + 10); };
  // rename puts another file under the name, while a run that has the old one open goes on reading
  // the old contents, as POSIX keeps an open file until it is closed. It also leaves no r.qvr.new
  // for the listing to find.
  const auto replace = [](const std::string& in) {
    std::ofstream(in + ".new", std::ios::binary) << "not QVR";
    std::rename((in + ".new").c_str(), in.c_str());
  };
  const row rows[] = {
      {"rewritten in place",
       rewrite,
       1,
       {"{in}: " + changed},
       {"r-1.mat", "r-index.mat", "r.qvr"},
       {"{in}: " + changed, "{out}: not written: a case could not be converted"}},
      {"cut inside its headers",
       cut,
       1,
       {"{in}: " + changed},
       {"r-1.mat", "r-index.mat", "r.qvr"},
       {"{in}: " + changed, "{out}: not written: a case could not be converted"}},
      {"appended to", append, 0, {}, {"r-1.mat", "r-2.mat", "r-index.mat", "r.qvr"}, {}},
      {"replaced under its name", replace, 0, {}, {"r-1.mat", "r-2.mat", "r-index.mat", "r.qvr"}, {}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    // Each change is tried both ways, in a fresh folder with a fresh input.
    for (const bool split : {true, false}) {
      temp_folder dir;
      const std::string in = dir.write("r.qvr", two);
      // The lambda holds references to r and in, and settings only a pointer to the store, so all
      // of them must live until run returns.
      store_changing_the_input store([&] { r.change(in); });
      run_settings settings;
      settings.store = &store;
      std::vector<std::string> args{in};
      if (split) args.insert(args.begin(), "--split");
      const run_result got = run(args, settings);
      EXPECT_EQ(got.status, r.status) << got.err;
      std::string err;
      for (const std::string& line : split ? r.split_err : r.single_err) err += "qvr2mat: " + line + "\n";
      EXPECT_EQ(got.err, expand(err, in, dir.path("r.mat")));
      if (split) {
        EXPECT_EQ(dir.listing(), r.split_listing);
        if (r.status == 0) {
          // Case 2 is the one read after the change, so its values show that the run still reads
          // the file it indexed.
          EXPECT_EQ(find(load_mat(dir.path("r-2.mat")), "x")->values, (std::vector<double>{5, -6}));
        }
      } else if (r.status == 0) {
        EXPECT_EQ(find(load_mat(dir.path("r.mat")), "x2")->values, (std::vector<double>{5, -6}));
      } else {
        // Neither the unfinished output nor its temporary may remain.
        EXPECT_EQ(dir.listing(), std::vector<std::string>{"r.qvr"});
      }
    }
  }
}

// -n keeps an output that is there, and that holds for one that another
// run put there while this one converted.
TEST(Runs, NoClobberKeepsWhatAnotherRunPutInPlaceMeanwhile) {
  const std::string kept = "already there: kept (-n)";
  struct row {
    std::vector<std::string> options;
    int status;
    // In the order the messages are expected: with --split the index comes before the cases.
    std::vector<std::pair<std::string, std::string>> messages;  // output's leaf, text
  };
  // The third row is the run without -n: the same race then counts as a failure, but the other
  // run's file is left alone there too.
  const row rows[] = {
      {{"-n"}, 0, {{"r.mat", kept}}},
      {{"-n", "--split"}, 0, {{"r-index.mat", kept}, {"r-1.mat", kept}}},
      {{}, 1, {{"r.mat", "already exists (-f overwrites it)"}}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(testing::PrintToString(r.options));
    temp_folder dir;
    const std::string in = dir.write("r.qvr", sound_case());
    std::vector<std::string> args = r.options;
    args.push_back(in);
    store_raced_by_another_run store;
    run_settings settings;
    settings.store = &store;
    const run_result got = run(args, settings);
    EXPECT_EQ(got.status, r.status);
    std::string err;
    for (const auto& [leaf, text] : r.messages) err += "qvr2mat: " + dir.path(leaf) + ": " + text + "\n";
    EXPECT_EQ(got.err, err);
    // The exit status and messages alone would not show an output that was overwritten and then
    // reported as kept.
    for (const auto& [leaf, text] : r.messages) EXPECT_EQ(read_file(dir.path(leaf)), "the other run's") << leaf;
  }
}

// --split writes every name that is free; the ones taken are refused in one
// line, or kept with -n, so that a stopped run resumes.
TEST(Runs, SplitWritesAroundExistingOutputs) {
  // The folder carries over from run to run: each one finds what the last one left, less one file
  // removed in between. Each case's sample is its own number, which shows that the right case went
  // into a file written anew.
  temp_folder dir;
  bytes file;
  for (int k = 1; k <= 4; ++k)
    file.append(fixture::native_case(native(2, 1, 1, "c"), fixture::i16_samples({static_cast<std::int16_t>(k)})));
  const std::string in = dir.write("e.qvr", file);
  dir.write("e-1.mat", bytes().raw("old"));
  const run_result one = run({"--split", in});
  EXPECT_EQ(one.status, 1);
  EXPECT_EQ(one.err, "qvr2mat: " + dir.path("e-1.mat") + ": already exists (-f overwrites it)\n");
  EXPECT_EQ(dir.listing(),
            (std::vector<std::string>{"e-1.mat", "e-2.mat", "e-3.mat", "e-4.mat", "e-index.mat", "e.qvr"}));
  EXPECT_EQ(read_file(dir.path("e-1.mat")), "old");
  EXPECT_EQ(find(load_mat(dir.path("e-4.mat")), "x")->values, std::vector<double>{4});

  // The index, case 1, case 2 and case 4 are now taken, four names, and only case 3 is free. From
  // two names on, one line gives the count and the first of them, the index.
  std::remove(dir.path("e-3.mat").c_str());
  const run_result many = run({"--split", in});
  EXPECT_EQ(many.status, 1);
  EXPECT_EQ(many.err, "qvr2mat: " + dir.path("e") + "-*.mat: 4 outputs already exist, " + dir.path("e-index.mat") +
                          " the first: not written (-f overwrites them, -n keeps them)\n");
  EXPECT_EQ(find(load_mat(dir.path("e-3.mat")), "x")->values, std::vector<double>{3});

  // Again four are taken, this time with case 2 free. With -n the same situation is a success,
  // which lets an interrupted --split be finished by running it again.
  std::remove(dir.path("e-2.mat").c_str());
  const run_result resumed = run({"--split", "-n", in});
  EXPECT_EQ(resumed.status, 0);
  EXPECT_EQ(resumed.err, "qvr2mat: " + dir.path("e") + "-*.mat: 4 outputs already there kept (-n)\n");
  // Kept by name alone: that the contents are no MAT file makes no difference.
  EXPECT_EQ(read_file(dir.path("e-1.mat")), "old");
  EXPECT_EQ(find(load_mat(dir.path("e-2.mat")), "x")->values, std::vector<double>{2});
}

TEST(Runs, OutputThatMustNotBeWritten) {
  temp_folder dir;
  const std::string in = dir.write("i.qvr", sound_case());
  // Even -f does not allow this. The status is 2, as for a wrong command line, while the folder in
  // the way below gives 1.
  const run_result self = run({"-f", "-o", in, in});
  EXPECT_EQ(self.status, 2);
  EXPECT_EQ(self.err, "qvr2mat: " + in + ": is the input file: it is never overwritten\n");
  mkdir(dir.path("folder.mat").c_str(), 0755);
  const run_result folder = run({"-f", "-o", dir.path("folder.mat"), in});
  EXPECT_EQ(folder.status, 1);
  EXPECT_EQ(folder.err, "qvr2mat: " + dir.path("folder.mat") + ": exists and is not a file\n");
  // Compared with the bytes it was made from, after both runs.
  EXPECT_EQ(read_file(in), sound_case().str());
}

// The system's own reason must reach the message, and --list must give the same one. Neither input
// may leave an output behind.
TEST(Runs, UnreadableInput) {
  temp_folder dir;
  const run_result missing = run({dir.path("none.qvr")});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "qvr2mat: " + dir.path("none.qvr") + ": cannot be opened: No such file or directory\n");
  const run_result missing_list = run({"--list", "--release", "V05-04", dir.path("none.qvr")});
  EXPECT_EQ(missing_list.status, 1);
  EXPECT_EQ(missing_list.err, "qvr2mat: " + dir.path("none.qvr") + ": cannot be opened: No such file or directory\n");
  // Linux lets a folder be opened for reading and only fails the read, so this case checks that it
  // is still reported as one that cannot be opened.
  mkdir(dir.path("d.qvr").c_str(), 0755);
  const run_result folder = run({dir.path("d.qvr")});
  EXPECT_EQ(folder.status, 1);
  EXPECT_EQ(folder.err, "qvr2mat: " + dir.path("d.qvr") + ": cannot be opened: Is a directory\n");
  EXPECT_EQ(dir.listing(), std::vector<std::string>{"d.qvr"});
}

TEST(Runs, UnreadableInputByPermission) {
  // Such a process, root for one, would read the file in spite of its mode, and the run would
  // succeed.
  if (fixture::permissions_ignored()) GTEST_SKIP() << "this process reads files whatever their permissions";
  temp_folder dir;
  const std::string in = dir.write("p.qvr", sound_case());
  chmod(in.c_str(), 0);
  const run_result r = run({in});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "qvr2mat: " + in + ": cannot be opened: Permission denied\n");
}

TEST(Runs, WrongCommandLineWritesNothing) {
  temp_folder dir;
  const std::string in = dir.write("b.qvr", sound_case());
  // Zero, a range that runs backwards, an empty list, an empty item and a word: case numbers start
  // at 1 and ranges must rise.
  for (const char* cases : {"0", "2-1", "", "1,,2", "one"}) {
    const run_result r = run({"--cases", cases, in});
    EXPECT_EQ(r.status, 2) << cases;
    // rfind with position 0 looks at the start alone, so this tests for a prefix. The reason that
    // follows it is left open.
    EXPECT_EQ(r.err.rfind("qvr2mat: --cases " + std::string(cases) + ": ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("(qvr2mat --help lists the options)\n"), std::string::npos) << r.err;
  }
  EXPECT_EQ(dir.listing(), std::vector<std::string>{"b.qvr"});
  // No input at all; the next line combines --list, which writes no file, with an output's name.
  EXPECT_EQ(run({}).status, 2);
  EXPECT_EQ(run({"--list", "-o", "x.mat", in}).status, 2);
}

TEST(Runs, StandardOutputCarriesTheSameBytes) {
  temp_folder dir;
  const std::string in = dir.write("o.qvr", bytes(sound_case()).append(sound_case()));
  ASSERT_EQ(run({in}).status, 0);
  const run_result r = run({"-o", "-", in});
  EXPECT_EQ(r.status, 0);
  // The file from the first run is the reference. As the MAT bytes include zeros, both sides are
  // compared as whole strings with their lengths.
  EXPECT_EQ(r.out, read_file(dir.path("o.mat")));
  EXPECT_EQ(r.err, "");
}

// Several inputs: each converted as it would be alone, the run's status the
// worst of theirs, and a failing one stops none of the others.
TEST(Runs, SeveralInputsEachToItsOwnOutput) {
  // Two sound files with one that loses a case and one that is no QVR file at the end, so the
  // summary has a number in each of its places: 2, 1 and 1.
  temp_folder dir;
  const std::string a = dir.write("a.qvr", sound_case());
  const std::string b = dir.write("b.qvr", bytes(sound_case()).append(fixture::encode(vms(1))).fill(512, '\0'));
  const std::string c = dir.write("c.qvr", bytes(sound_case()).append(sound_case()));
  // Long enough to hold a version number, so it is refused for that and not as too short.
  const std::string d = dir.write("d.qvr", bytes().raw("not QVR at all"));
  const run_result r = run({"-q", a, b, c, d});
  EXPECT_EQ(r.status, 1);
  // -q leaves the losses and the closing count in place, and the messages come in the order of the
  // inputs.
  EXPECT_EQ(r.err, "qvr2mat: " + b +
                       ": case 2: not converted: VMS files do not carry its sample format, and no "
                       "case after it can be found (ERROR: Format 1 not supported for VMS QVR files.)\n"
                       "qvr2mat: " +
                       dir.path("b.mat") +
                       ": written without 1 wanted case (its number is in the "
                       "variable unconverted)\n"
                       "qvr2mat: " +
                       d +
                       ": not a QVR file: its first header is refused (Warning: Bad QVR version "
                       "number)\n"
                       "qvr2mat: 4 input files: 2 converted whole, 1 with losses, 1 not converted\n");
  EXPECT_EQ(dir.listing(), (std::vector<std::string>{"a.mat", "a.qvr", "b.mat", "b.qvr", "c.mat", "c.qvr", "d.qvr"}));
  const std::vector<mat_variable> with_loss = load_mat(dir.path("b.mat"));
  EXPECT_EQ(names_of(with_loss),
            (std::vector<std::string>{"ncases", "comments", "unconverted", "x1", "c1", "i1", "dn1", "cn1", "ds1"}));
  EXPECT_EQ(find(with_loss, "unconverted")->values, std::vector<double>{2});
  const mat_variable* n = nullptr;
  const std::vector<mat_variable> vars = load_mat(dir.path("c.mat"));
  n = find(vars, "ncases");
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->values, std::vector<double>{2});

  const std::string out = dir.path("out");
  ASSERT_EQ(mkdir(out.c_str(), 0700), 0);
  const run_result into = run({"--output-dir", out, a, c});
  EXPECT_EQ(into.status, 0);
  EXPECT_EQ(into.err, "qvr2mat: 2 input files: 2 converted whole, 0 with losses, 0 not converted\n");
  // Kept outputs get a count of their own, and the first three fall to 0; with nothing failed the
  // status is 0.
  const run_result again = run({"-n", "--output-dir", out, a, c});
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(again.err, "qvr2mat: " + out + "/a.mat: already there: kept (-n)\nqvr2mat: " + out +
                           "/c.mat: already there: kept (-n)\n"
                           "qvr2mat: 2 input files: 0 converted whole, 0 with losses, 0 not converted, 2 kept as "
                           "they were (-n)\n");
  // Equal to the files written beside the inputs: where an output goes does not change its bytes.
  EXPECT_EQ(read_file(out + "/a.mat"), read_file(dir.path("a.mat")));
  EXPECT_EQ(read_file(out + "/c.mat"), read_file(dir.path("c.mat")));

  // Two inputs onto one output: refused before either is read.
  const run_result clash = run({"-d", out, a, dir.path("a.QVR")});
  // a.QVR was never made, yet the message is about the clash and not a missing file, so the names
  // are compared before any input is opened. Both lose their extension and give a.mat.
  EXPECT_EQ(clash.status, 2);
  EXPECT_EQ(clash.err, "qvr2mat: " + a + " and " + dir.path("a.QVR") + " would both be written to " + out +
                           "/a.mat (qvr2mat --help lists the options)\n");
}

// Checks the first line only, so the help can grow without touching this test.
TEST(Runs, HelpAndVersionOnStandardOutput) {
  const run_result help = run({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: qvr2mat [OPTION]... FILE.qvr...\n", 0), 0u);
  const run_result version = run({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("qvr2mat 1.0\n", 0), 0u);
}

// The same damage as in the conversions, but seen through --list: what was read before it is still
// printed, the reason goes to standard error, and the status is 1.
TEST(Runs, ListingEndsWhereTheModulesIndexEnds) {
  temp_folder dir;
  const std::string refused = dir.write("v.qvr", bytes(sound_case()).append(fixture::encode(vms(1))).fill(512, '\0'));
  const run_result r = run({"--list", refused});
  EXPECT_EQ(r.status, 1);
  // The refused case is listed, then the module's index stops with its error.
  EXPECT_EQ(r.out.rfind("Case\tNChan\tLength\tComment \n   1\t    1\t     2;\tok\n   2\t    1\t     4;\t", 0), 0u)
      << r.out;
  EXPECT_EQ(r.err, "qvr2mat: " + refused + ": case 2: ERROR: Format 1 not supported for VMS QVR files.\n");

  const std::string rejected = dir.write("b.qvr", bytes(sound_case()).i32(7).fill(28, '\0'));
  // With --release V05-04 the reason reads without the "Warning: " that the default release puts
  // before it.
  const run_result v = run({"--list", "-v", "--release", "V05-04", rejected});
  EXPECT_EQ(v.status, 1);
  EXPECT_EQ(v.out.rfind("\nCase number = 1; QVR Version: 2; Length: 2; Nchan: 1; Format: 2\n", 0), 0u) << v.out;
  EXPECT_EQ(v.err, "qvr2mat: " + rejected +
                       ": case 2: the headers end here (Bad QVR version number): nothing after case 1 is read\n");

  // No sound header at all: the module lists nothing, and qvr2mat says why.
  const std::string picture = dir.write("p.png", bytes().raw(std::string("\x89PNG\r\n\x1a\n", 8)));
  const run_result p = run({"--list", picture});
  EXPECT_EQ(p.status, 1);
  EXPECT_EQ(p.out, "");
  EXPECT_EQ(p.err, "qvr2mat: " + picture +
                       ": not a QVR file: its first header is refused (Warning: Bad QVR version number)\n");
  // Listing must write no file, whatever it met.
  EXPECT_EQ(dir.listing(), (std::vector<std::string>{"b.qvr", "p.png", "v.qvr"}));
}

TEST(Runs, NoProgressForAShortRunEvenOnATerminal) {
  temp_folder dir;
  const std::string in = dir.write("t.qvr", sound_case());
  // The second argument makes standard error count as a terminal, the one place where progress
  // could be expected; a run this short must still print nothing.
  const run_result r = run({in}, true);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
}

}  // namespace
