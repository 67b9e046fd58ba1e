// The case writer, read back by the core's own reader: every format from
// every value type, whole or in blocks, both versions, ensembles; what it
// refuses and how it says so, and that a refusal or a failure leaves no
// file, or the file as it was, byte for byte.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "case_cursor.h"
#include "case_data.h"
#include "case_sizes.h"
#include "case_writer.h"
#include "stream_walk.h"
#include "test_runners.h"

namespace {

// Each object owns one directory for as long as it lives, and is not to be copied, since a copy's
// destructor would delete the directory the other still uses. The tests declare it before their
// outputs, so those are destroyed first and the directory goes last.
class scratch_dir {
 public:
  scratch_dir() {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char name[] = "/tmp/case-writer-XXXXXX";
    if (mkdtemp(name) == nullptr) throw std::runtime_error("mkdtemp");
    path_ = name;
  }
  ~scratch_dir() { std::system(("rm -rf '" + path_ + "'").c_str()); }
  std::string file(const std::string& leaf) const { return path_ + "/" + leaf; }
  // The -A shows names that begin with a dot but leaves out "." and "..", so a temporary file left
  // beside the real one would turn up here. ls sorts the names, which lets a test compare the
  // whole list.
  std::vector<std::string> listing() const {
    std::vector<std::string> names;
    std::FILE* p = popen(("ls -A '" + path_ + "'").c_str(), "r");
    // fgets keeps the newline at the end of each name; strcspn gives the length up to it, so the
    // stored name is without it.
    char line[512];
    while (std::fgets(line, sizeof line, p) != nullptr) names.emplace_back(line, std::strcspn(line, "\n"));
    pclose(p);
    return names;
  }

 private:
  std::string path_;
};

// A file that cannot be opened gives an empty string, the same as an empty file, so tests that
// care about the difference ask exists() as well.
std::string contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// The values lie in the order of the file's block: sample s of channel c in realisation r is at (r
// * nchan + c) * length + s. The writer's input is usually in C order, so the two are compared
// through their indices and not element by element.
struct read_case {
  qvr_details details;
  std::vector<double> values;
};

// Every case of the file, through the cursor and the case reader.
std::vector<read_case> read_back(const std::string& path) {
  std::vector<read_case> cases;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  // A missing file gives no cases, so the caller's check of the count fails instead of the walk
  // running on a null stream.
  if (f == nullptr) return cases;
  stream_walk walk(f, qvr_release::v05_05);
  qvr_case_cursor& cursor = walk.cursor();
  std::vector<unsigned char> scratch(conversion_chunk_bytes);
  const conversion_plan plan{scratch.data(), nullptr, default_threaded_from};
  while (cursor.next() == case_step::ready) {
    // The record is copied out of the cursor because the returned cases outlive the walk and its
    // stream.
    read_case c{cursor.record(), {}};
    c.values.resize(static_cast<std::size_t>(sample_count(c.details)));
    qvr_case_reader reader(c.details, cursor.block(), cursor.block_offset(), -1, plan);
    reader.convert(0, sample_count(c.details), c.values.data());
    // The ASSERT macros return without a value and so cannot stand in a function that returns one;
    // a short read is recorded as a failure and the walk goes on.
    EXPECT_FALSE(reader.result().short_read());
    cases.push_back(std::move(c));
  }
  // The loop also ends at a step that means damage, so the last step is checked: without this, a
  // file cut after its first good case would pass for a file of one case.
  EXPECT_EQ(cursor.step(), case_step::end_of_file);
  std::fclose(f);
  return cases;
}

// Turns a status into the text a user would see, "written" for success. Tests compare this text
// rather than ok(), so that a failure prints the reason. The base is the number counting starts
// from: 0, or 1 for Octave.
std::string described(const write_status& s, int base = 0) {
  char text[512];
  describe_write_status(s, base, text, sizeof text);
  return text;
}

// Values of a case laid out as a C-ordered numpy array holds them:
// (length, channels, realisations), the realisation fastest.
template <typename T>
sample_rows<T> c_order(const std::vector<T>& v, std::int64_t length, std::int64_t nchan, std::int64_t nrlzns) {
  // The three strides are the distances between samples, channels and realisations. With 3
  // channels and 2 realisations they are 6, 2 and 1. The result points into v and owns nothing, so
  // v must outlive it.
  return {v.data(), length, static_cast<std::ptrdiff_t>(nchan * nrlzns), static_cast<std::ptrdiff_t>(nrlzns), 1};
}

// Sample s of channel c in realisation r of a C-ordered array.
std::size_t c_index(std::int64_t s, std::int64_t c, std::int64_t r, std::int64_t nchan, std::int64_t nrlzns) {
  // With 3 channels and 2 realisations, sample 2 of channel 1 in realisation 1 is at (2 * 3 + 1) *
  // 2 + 1 = 15, the same place the strides of c_order reach: 2 * 6 + 1 * 2 + 1.
  return static_cast<std::size_t>((s * nchan + c) * nrlzns + r);
}

// One shape of case to write and read back. More than 64 channels makes it an ensemble, which
// stores a single name and a single range for all its channels.
struct round_trip_row {
  const char* name;
  std::int32_t format;
  std::int32_t version;
  std::int64_t nchan;
  std::int64_t length;
  std::int64_t nrlzns;
};

class RoundTrip : public testing::TestWithParam<round_trip_row> {};

// A value the format holds exactly, varied by sample, channel and realisation.
double exact_value(std::int32_t format, std::int64_t s, std::int64_t c, std::int64_t r) {
  // The weights differ, so k moves by another amount along each axis: 7 for the next sample, 13
  // for the next channel, 29 for the next realisation. It is not negative here, which keeps the
  // remainders below from being negative.
  const std::int64_t k = s * 7 + c * 13 + r * 29;
  switch (format) {
    case format_i8: return static_cast<double>(k % 256 - 128);
    case format_i16: return static_cast<double>((k * 2741) % 65536 - 32768);
    // Rounded to float before it is widened again, so that storing it as float32 loses nothing and
    // the test can ask for equality.
    case format_f32: return static_cast<double>(static_cast<float>(std::sin(static_cast<double>(k)) * 1e3));
    case format_bitmap: return static_cast<double>((k % 3) == 0);
    // The scaled format gets here. Its values fall between codes, so unlike the others they do not
    // come back exactly, and the test allows them half a step.
    default: return std::cos(static_cast<double>(k)) * 50.0 - static_cast<double>(c);
  }
}

// Writes one set of values as two cases of the same file, by two routes through the writer, and
// holds both to the same expectations. A difference between the whole and the chunked route
// therefore shows as a failure of one case.
TEST_P(RoundTrip, ValuesAndHeaderComeBackThroughTheReader) {
  const round_trip_row& row = GetParam();
  scratch_dir dir;
  // For the empty row this is 0: v holds nothing, the loops do not run, and the cases are a header
  // without samples.
  const std::int64_t n = row.length * row.nchan * row.nrlzns;
  std::vector<double> v(static_cast<std::size_t>(n));
  for (std::int64_t s = 0; s < row.length; ++s)
    for (std::int64_t c = 0; c < row.nchan; ++c)
      for (std::int64_t r = 0; r < row.nrlzns; ++r)
        v[c_index(s, c, r, row.nchan, row.nrlzns)] = exact_value(row.format, s, c, r);
  std::vector<std::string> names;
  // The number of names and ranges the header stores, which for an ensemble is one whatever its
  // channel count.
  const std::int64_t stored = row.nchan > 64 ? 1 : row.nchan;
  for (std::int64_t c = 0; c < stored; ++c) names.push_back("ch" + std::to_string(c));
  // The views are taken once the list is complete: a vector that grows moves its strings, and a
  // short string keeps its characters inside itself, so earlier views would be left pointing at
  // freed memory.
  std::vector<std::string_view> name_views(names.begin(), names.end());

  case_description desc;
  desc.version = row.version;
  desc.ndim = row.version == 3 ? 3 : 2;
  desc.nrlzns = row.nrlzns;
  desc.nchan = row.nchan;
  desc.length = row.length;
  desc.format = row.format;
  desc.domain_name = "time";
  desc.comment = "a comment";
  // The increment and the start are sums of powers of two, exact in a float, so they can be
  // compared for equality after the round trip.
  desc.incr = 0.25f;
  desc.start = -3.5f;
  // The description holds a pointer to the views, which point into names in turn; both have to
  // stay as they are until the second case is written.
  desc.names = name_views.data();
  desc.name_count = name_views.size();

  // The same case twice: whole, and in blocks of 5 rows as a chunked writer
  // takes them, from floats.
  std::vector<float> f(v.begin(), v.end());
  qvr_output out;
  ASSERT_TRUE(out.open(dir.file("r.qvr").c_str(), output_mode::create).ok());
  // With the data whole before it, the writer can find a scaled case's ranges by itself, so none
  // are given here.
  ASSERT_EQ(described(write_case(out, desc, c_order(v, row.length, row.nchan, row.nrlzns))), "written");
  {
    // A copy takes the ranges, and desc stays without them. The vectors are declared ahead of the
    // writer, so they are still there when it is destroyed.
    case_description given = desc;
    std::vector<double> lo, hi;
    if (row.format == format_scaled_u16) {
      // A chunked scaled case needs its ranges first: each channel's own.
      for (std::int64_t c = 0; c < stored; ++c) {
        // Starting from the infinities the wrong way round, the first value replaces both ends.
        double a = INFINITY, b = -INFINITY;
        for (std::int64_t s = 0; s < row.length; ++s)
          for (std::int64_t r = 0; r < row.nrlzns; ++r)
            for (std::int64_t cc = (row.nchan > 64 ? 0 : c); cc < (row.nchan > 64 ? row.nchan : c + 1); ++cc) {
              // The ranges come from the floats and not from v: rounding to float can carry an
              // extreme a little past the double, and the writer refuses a sample outside the
              // range it was given.
              a = std::fmin(a, static_cast<double>(f[c_index(s, cc, r, row.nchan, row.nrlzns)]));
              b = std::fmax(b, static_cast<double>(f[c_index(s, cc, r, row.nchan, row.nrlzns)]));
            }
        // Without samples the two infinities would remain, so an empty case gets the range 0 to 0.
        lo.push_back(n == 0 ? 0 : a);
        hi.push_back(n == 0 ? 0 : b);
      }
      given.mins = lo.data();
      given.maxs = hi.data();
      given.range_count = lo.size();
    }
    case_writer w(out);
    ASSERT_EQ(described(w.begin(given)), "written");
    // A length of 41 gives eight blocks of 5 rows and one of 1. For the bitmap of 13 samples a
    // channel's bits do not start on a byte: channel 1 begins at bit 13, so blocks have to be
    // merged into bytes shared with other channels.
    for (std::int64_t s0 = 0; s0 < row.length; s0 += 5) {
      sample_rows<float> rows = c_order(f, row.length, row.nchan, row.nrlzns);
      // Only the start and the number of rows change; the strides describe the whole array and
      // stay valid for a part of it.
      rows.data += s0 * rows.sample_stride;
      rows.rows = std::min<std::int64_t>(5, row.length - s0);
      ASSERT_EQ(described(w.write_rows(rows)), "written");
    }
    ASSERT_EQ(described(w.end()), "written");
  }
  // The file is read back after the commit, since before it a new file need not be at its path.
  ASSERT_TRUE(out.commit().ok());

  const std::vector<read_case> cases = read_back(dir.file("r.qvr"));
  ASSERT_EQ(cases.size(), 2u);
  for (const read_case& got : cases) {
    const qvr_details& d = got.details;
    EXPECT_EQ(d.version, row.version);
    EXPECT_EQ(d.ndim, row.version == 3 ? 3 : 2);
    EXPECT_EQ(d.nrlzns, row.nrlzns);
    EXPECT_EQ(d.nchan, row.nchan);
    EXPECT_EQ(d.length, row.length);
    EXPECT_EQ(d.format, row.format);
    EXPECT_STREQ(d.domain_name, "time");
    EXPECT_STREQ(d.comment, "a comment");
    EXPECT_EQ(d.incr, 0.25f);
    EXPECT_EQ(d.start, -3.5f);
    for (std::int64_t c = 0; c < stored; ++c) EXPECT_EQ(d.chan_name[c], "ch" + std::to_string(c));
    // Follows the block's order, realisation then channel then sample, while want is looked up in
    // C order; an error in either layout would bring the wrong value here.
    for (std::int64_t r = 0; r < row.nrlzns; ++r)
      for (std::int64_t c = 0; c < row.nchan; ++c) {
        const std::int32_t slot = row.nchan > 64 ? 0 : static_cast<std::int32_t>(c);
        // A range is divided into 65535 steps, so the nearest code is at most half a step from the
        // value. For a range of 0 to 65535 that is 0.5. The factor in the check below leaves room
        // for rounding in the arithmetic.
        const double half_step = (d.chan_max[slot] - d.chan_min[slot]) / 65535.0 / 2;
        for (std::int64_t s = 0; s < row.length; ++s) {
          const double want = v[c_index(s, c, r, row.nchan, row.nrlzns)];
          const double have = got.values[static_cast<std::size_t>((r * row.nchan + c) * row.length + s)];
          if (row.format == format_scaled_u16) {
            ASSERT_LE(std::fabs(have - want), half_step * (1 + 1e-9)) << s << " " << c << " " << r;
          } else {
            ASSERT_EQ(have, want) << s << " " << c << " " << r;
          }
        }
      }
  }
}

// The shapes aim at the edges. The odd bitmap has 3 * 13 * 2 = 78 bits, which do not fill their
// last byte; the rows of 66 and 70 channels are past the 64 where a header stops storing each
// channel; the empty case has channels but no samples.
const round_trip_row round_trip_rows[] = {
    {"int8_one_channel", format_i8, 2, 1, 300, 1},
    {"int16_three_channels", format_i16, 2, 3, 41, 1},
    {"float32_version_3", format_f32, 3, 2, 17, 3},
    {"scaled_per_channel_ranges", format_scaled_u16, 2, 4, 33, 1},
    {"scaled_realisations", format_scaled_u16, 3, 2, 9, 2},
    {"bitmap_odd_lengths", format_bitmap, 3, 3, 13, 2},
    {"bitmap_seventy_channels", format_bitmap, 2, 70, 7, 1},
    {"int16_seventy_channels", format_i16, 2, 70, 6, 1},
    {"scaled_ensemble_one_range", format_scaled_u16, 2, 66, 5, 1},
    {"empty_case", format_i16, 2, 2, 0, 1},
};

// The row's name becomes part of the test's name, so it has to be unique in the table and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Rows, RoundTrip, testing::ValuesIn(round_trip_rows),
                         [](const testing::TestParamInfo<round_trip_row>& i) { return std::string(i.param.name); });

TEST(CaseWriter, ScaledCodesAreTheNearestAndTheRangesThoseOfTheData) {
  scratch_dir dir;
  // Range 0 to 65535: a step of 1, so codes are the values rounded, ties to
  // the lower code.
  const std::vector<double> v = {0, 65535, 1.4, 1.6, 2.5, 40000.25};
  case_description desc;
  desc.nchan = 1;
  desc.length = static_cast<std::int64_t>(v.size());
  // No ranges are given, so the writer takes them from the data; the 0 and 65535 among the values
  // are what make the step exactly 1.
  desc.format = format_scaled_u16;
  qvr_output out;
  ASSERT_TRUE(out.open(dir.file("s.qvr").c_str(), output_mode::create).ok());
  ASSERT_TRUE(write_case(out, desc, c_order(v, desc.length, 1, 1)).ok());
  ASSERT_TRUE(out.commit().ok());
  const std::vector<read_case> cases = read_back(dir.file("s.qvr"));
  ASSERT_EQ(cases.size(), 1u);
  EXPECT_EQ(cases[0].details.chan_min[0], 0.0);
  EXPECT_EQ(cases[0].details.chan_max[0], 65535.0);
  // 1.4 goes down to 1 and 1.6 up to 2, 2.5 lies midway between two codes and takes the lower, and
  // 40000.25 becomes 40000.
  EXPECT_EQ(cases[0].values, (std::vector<double>{0, 65535, 1, 2, 2, 40000}));
}

// Samples given with write_samples are in the block's own order, the whole of channel 0 before
// channel 1, and write_zeros fills whatever is left of the case.
TEST(CaseWriter, BlockOrderStoredValuesAndHolesAsTheSampleMakerWrites) {
  scratch_dir dir;
  qvr_output out;
  ASSERT_TRUE(out.open(dir.file("b.qvr").c_str(), output_mode::create).ok());
  const double lo[] = {-1, -2};
  const double hi[] = {2, 2.5};
  case_description desc;
  desc.nchan = 2;
  desc.length = 3;
  desc.format = format_scaled_u16;
  desc.mins = lo;
  desc.maxs = hi;
  desc.range_count = 2;
  case_writer w(out);
  // As stored values the numbers are codes already and go into the block without scaling; the
  // ranges serve only the header, and through it the reader.
  ASSERT_TRUE(w.begin(desc, sample_values::stored).ok());
  const std::uint16_t codes[] = {0, 65535, 1, 7};
  ASSERT_TRUE(w.write_samples(codes, 2).ok());  // pieces need not end with a channel
  // Sample 2 of channel 0 and sample 0 of channel 1 in one call. The two samples still missing
  // from channel 1 come from write_zeros.
  ASSERT_TRUE(w.write_samples(codes + 2, 2).ok());
  ASSERT_TRUE(w.write_zeros().ok());
  ASSERT_TRUE(w.end().ok());
  desc.format = format_bitmap;
  // The pointers to the old ranges are still set; the count of 0 is what says that none are given.
  desc.range_count = 0;
  desc.length = 5;
  ASSERT_TRUE(w.begin(desc).ok());
  const std::uint8_t bits[] = {1, 0, 1, 1, 0, 0, 1};
  // One bit a call, so that the writer has to keep a part-filled byte between calls. Seven of the
  // ten samples are given this way and the last three are left to write_zeros.
  for (const std::uint8_t& b : bits) ASSERT_TRUE(w.write_samples(&b, 1).ok());
  ASSERT_TRUE(w.write_zeros().ok());
  ASSERT_TRUE(w.end().ok());
  ASSERT_TRUE(out.commit().ok());

  const std::vector<read_case> cases = read_back(dir.file("b.qvr"));
  ASSERT_EQ(cases.size(), 2u);
  // A step is 3 / 65535 in channel 0 and 4.5 / 65535 in channel 1. A stored zero is code 0, which
  // reads as the channel's minimum: the two filled samples come back as -2 and not as 0.
  EXPECT_EQ(cases[0].values, (std::vector<double>{-1, 2, -1 + 3.0 / 65535, -2 + 7 * 4.5 / 65535, -2, -2}));
  EXPECT_EQ(cases[1].values, (std::vector<double>{1, 0, 1, 1, 0, 0, 1, 0, 0, 0}));
  EXPECT_EQ(cases[1].details.chan_min[1], 0.0);  // ranges from the data, zeros included
  EXPECT_EQ(cases[1].details.chan_max[1], 1.0);
}

// A case the writer has to refuse and the exact text it must give. The description only points at
// its names, ranges and comment, so what it points at must live as long as the row.
struct refusal_row {
  const char* name;
  case_description desc;
  std::vector<double> values;  // C order (length, nchan)
  const char* text;            // numbered from 0
};

// Sets just the shape and the format and leaves the other fields at their defaults; the rows below
// change what they need on top of it.
case_description spec_of(std::int32_t format, std::int64_t nchan, std::int64_t length) {
  case_description s;
  s.format = format;
  s.nchan = nchan;
  s.length = length;
  return s;
}

// These stand outside refusal_rows because its rows go on pointing at them after it has returned.
const std::string long_comment(512, 'c');
const std::string_view two_names[] = {"a", "b"};
// The length is given because a view made from the literal alone would end at the zero byte and
// hold just "x".
const std::string_view bad_name[] = {std::string_view("x\0y", 3)};
const double reversed_lo[] = {5};
const double reversed_hi[] = {1};
const double unit_lo[] = {0, 0};
const double unit_hi[] = {1, 1};

std::vector<refusal_row> refusal_rows() {
  std::vector<refusal_row> rows;
  const auto add = [&](const char* name, case_description desc, std::vector<double> values, const char* text) {
    rows.push_back({name, desc, std::move(values), text});
  };
  case_description s = spec_of(format_i16, 2, 2);
  add("int16_fraction", s, {1, 2, 3, 4.5},
      "sample 1 of channel 1 is 4.5, which int16 (integers from -32768 to 32767) does not hold");
  // Two samples are wrong. Channel 0's 0.5 comes first in the block, but it is in sample 1, and
  // the refusal must name the earliest sample: the 1e6 in sample 0 of channel 1.
  add("int16_first_by_sample_then_channel", s, {1, 1e6, 0.5, 4},
      "sample 0 of channel 1 is 1000000, which int16 (integers from -32768 to 32767) does not hold");
  s = spec_of(format_i8, 1, 2);
  add("int8_beyond", s, {127, 128},
      "sample 1 of channel 0 is 128, which int8 (integers from -128 to 127) does not hold");
  add("int8_nan", s, {NAN, 0},
      "sample 0 of channel 0 is NaN, which int8 (integers from -128 to 127) does not hold (only float32 holds NaN and "
      "infinities)");
  s = spec_of(format_bitmap, 1, 3);
  add("bitmap_two", s, {0, 1, 2}, "sample 2 of channel 0 is 2, and a bitmap holds 0 and 1 only");
  s = spec_of(format_f32, 1, 2);
  // The infinity in sample 0 is accepted, as float32 has one; the refusal falls on 1e300, which is
  // finite and would turn into infinity.
  add("float32_overflow", s, {INFINITY, 1e300},
      "sample 1 of channel 0 is 1.0000000000000001e+300, beyond the range of float32");
  s = spec_of(format_scaled_u16, 1, 2);
  add("scaled_infinity", s, {0, -INFINITY},
      "sample 1 of channel 0 is -Inf, which the scaled format does not hold (only float32 holds NaN and infinities)");
  // Each end fits a double, but their difference, 2e308, is above the largest double, about
  // 1.8e308, so no step could be worked out from it.
  add("scaled_too_wide", s, {-1e308, 1e308}, "the range of channel 0, -1e+308 to 1e+308, is wider than a double holds");
  s.mins = reversed_lo;
  s.maxs = reversed_hi;
  s.range_count = 1;
  add("scaled_reversed_range", s, {1, 2},
      "the range of channel 0 runs from 5 down to 1: its minimum must not be above its maximum");
  s = spec_of(format_scaled_u16, 2, 1);
  s.mins = unit_lo;
  s.maxs = unit_hi;
  s.range_count = 2;
  // 0.5 lies within channel 0's range, so the refusal has to come from comparing channel 1's
  // sample with its own.
  add("scaled_outside_given_range", s, {0.5, 1.25},
      "sample 0 of channel 1 is 1.25, outside its channel's range 0 to 1");
  s = spec_of(format_i16, 1, 1);
  s.comment = long_comment;
  add("comment_too_long", s, {0}, "the comment is 512 bytes long, and it holds at most 511");
  s = spec_of(format_i16, 1, 1);
  s.names = bad_name;
  s.name_count = 1;
  add("name_with_zero_byte", s, {0}, "the name of channel 0 holds a zero byte, where a reader would end it");
  s = spec_of(format_i16, 3, 1);
  s.names = two_names;
  s.name_count = 2;
  add("names_short", s, {0, 0, 0},
      "2 channel names were given for 3 channels (a case of more than 64 channels stores one)");
  s = spec_of(format_i16, 66, 0);
  s.names = two_names;
  s.name_count = 2;
  // A length of 0 leaves no sample to look at: the refusal comes from the header's description
  // alone.
  add("ensemble_two_names", s, {},
      "2 channel names were given for 66 channels (a case of more than 64 channels stores one)");
  s = spec_of(3, 1, 1);
  add("no_such_format", s, {0},
      "format 3 is none of the five: 1 (int8), 2 (int16), 4 (float32), -2 (scaled), -1 (bitmap)");
  s = spec_of(format_i16, 1, 1);
  s.version = 1;
  add("vms_version", s, {0}, "header version 1 cannot be written: the writer writes versions 2 and 3");
  s = spec_of(format_i16, 1, 1);
  // With this set the increment is taken from the double incr_wide, which can hold numbers a
  // float32 header field cannot, and so has to be checked against its range.
  s.wide_numbers = true;
  s.incr_wide = 1e39;
  add("increment_beyond_float32", s, {0}, "the increment 9.9999999999999994e+38 is beyond the range of float32");
  return rows;
}

// gtest finds PrintTo through the type of its argument and uses it in messages; without it a
// failed row would be shown as raw bytes.
void PrintTo(const refusal_row& row, std::ostream* os) { *os << row.name; }
void PrintTo(const round_trip_row& row, std::ostream* os) { *os << row.name; }

class Refused : public testing::TestWithParam<refusal_row> {};

// Tries the same refused case against a new file and against an existing one, since the first must
// leave nothing behind and the second must stay byte for byte as it was.
TEST_P(Refused, BeforeAnythingIsWrittenWithItsReason) {
  const refusal_row& row = GetParam();
  scratch_dir dir;
  // Refused into a new file: no file; appended to one: the file unchanged.
  const std::string fresh = dir.file("new.qvr");
  const std::string kept = dir.file("kept.qvr");
  {
    qvr_output out;
    ASSERT_TRUE(out.open(kept.c_str(), output_mode::create).ok());
    const std::vector<double> one = {7};
    ASSERT_TRUE(write_case(out, spec_of(format_i16, 1, 1), c_order(one, 1, 1, 1)).ok());
    ASSERT_TRUE(out.commit().ok());
  }
  const std::string before = contents(kept);
  // The path decides the mode: the new file is opened for creating, the kept one for appending.
  for (const std::string& path : {fresh, kept}) {
    qvr_output out;
    ASSERT_TRUE(out.open(path.c_str(), path == kept ? output_mode::append : output_mode::create).ok());
    const write_status s = write_case(out, row.desc, c_order(row.values, row.desc.length, row.desc.nchan, 1));
    EXPECT_EQ(described(s), row.text);
    out.abandon();
  }
  EXPECT_FALSE(exists(fresh));
  EXPECT_EQ(contents(kept), before);
  // The whole listing is compared, so a temporary file left behind by either attempt fails the
  // test too.
  EXPECT_EQ(dir.listing(), std::vector<std::string>{"kept.qvr"});
}

INSTANTIATE_TEST_SUITE_P(Rows, Refused, testing::ValuesIn(refusal_rows()),
                         [](const testing::TestParamInfo<refusal_row>& i) { return std::string(i.param.name); });

TEST(CaseWriter, RefusalsNameRealisationsAndCountFromOneForOctave) {
  // The status is filled in by hand, as this is about the text alone. Base 1 is added to the
  // sample, the channel and the realisation: 4, 0 and 2 become 5, 1 and 3.
  write_status s = write_refusal(write_fault::value_not_bit);
  s.sample = 4;
  s.channel = 0;
  s.realisation = 2;
  s.value = -1;
  EXPECT_EQ(described(s, 1), "sample 5 of channel 1 in realisation 3 is -1, and a bitmap holds 0 and 1 only");
  s = write_refusal(write_fault::cannot_create);
  s.system_error = ENOSPC;
  EXPECT_EQ(described(s), "cannot be created: No space left on device");
}

TEST(CaseWriter, ABlockRefusedLeavesTheCaseOpenAndACaseClosedShortIsNotKept) {
  scratch_dir dir;
  qvr_output out;
  ASSERT_TRUE(out.open(dir.file("c.qvr").c_str(), output_mode::create).ok());
  const std::vector<double> first = {1, 2};
  ASSERT_TRUE(write_case(out, spec_of(format_i8, 1, 2), c_order(first, 2, 1, 1)).ok());
  // Where the first case ends; the output has to come back to this point once the second is given
  // up.
  const std::int64_t after_first = out.end();
  case_writer w(out);
  ASSERT_TRUE(w.begin(spec_of(format_i8, 2, 4)).ok());
  const std::vector<double> good = {1, 2, 3, 4};
  // Rows 2 and 3 of the case. Just the last of the four values is wrong, so a writer that stored
  // samples as it checked them would already have written three.
  const std::vector<double> bad = {5, 6, 7, 0.5};
  ASSERT_TRUE(w.write_rows(c_order(good, 2, 2, 1)).ok());
  EXPECT_EQ(described(w.write_rows(c_order(bad, 2, 2, 1))),
            "sample 3 of channel 1 is 0.5, which int8 (integers from -128 to 127) does not hold");
  // Still the two rows of the good block: a refused block counts for nothing, its good row
  // included.
  EXPECT_EQ(w.written(), 2);
  // Two rows are written and three more would make five. The strides of 1 keep every index within
  // the four values of good.
  EXPECT_EQ(described(w.write_rows(c_order(good, 3, 1, 1))), "5 samples per channel were given, and the case holds 4");
  EXPECT_EQ(described(w.end()), "the case was closed after 2 of its 4 samples per channel, and is not kept");
  // The header and the rows of the unfinished case are cut off again, so the commit below keeps
  // the first case alone.
  EXPECT_EQ(out.end(), after_first);
  ASSERT_TRUE(out.commit().ok());
  const std::vector<read_case> cases = read_back(dir.file("c.qvr"));
  ASSERT_EQ(cases.size(), 1u);
  EXPECT_EQ(cases[0].values, first);
}

// A file of one complete int16 case holding `values`.
void write_file(const std::string& path, const std::vector<double>& values) {
  qvr_output out;
  // An ASSERT that fails in a helper leaves the helper and not the test that called it, so the
  // caller goes on and fails at its own checks.
  ASSERT_TRUE(out.open(path.c_str(), output_mode::create).ok());
  const auto n = static_cast<std::int64_t>(values.size());
  ASSERT_TRUE(write_case(out, spec_of(format_i16, 1, n), c_order(values, n, 1, 1)).ok());
  ASSERT_TRUE(out.commit().ok());
}

TEST(CaseWriter, AppendGoesAfterTheLastCaseAndRefusesDamageUnchanged) {
  scratch_dir dir;
  const std::string file = dir.file("a.qvr");
  write_file(file, {1, 2, 3});
  const std::vector<double> more = {4};
  // Appending to a path with no file makes one, so the second path ends with a single case.
  for (const std::string& path : {file, dir.file("missing.qvr")}) {
    qvr_output out;
    ASSERT_TRUE(out.open(path.c_str(), output_mode::append).ok());
    ASSERT_TRUE(write_case(out, spec_of(format_i16, 1, 1), c_order(more, 1, 1, 1)).ok());
    ASSERT_TRUE(out.commit().ok());
  }
  ASSERT_EQ(read_back(file).size(), 2u);
  EXPECT_EQ(read_back(file)[1].values, more);
  EXPECT_EQ(read_back(dir.file("missing.qvr")).size(), 1u);

  const std::string whole = contents(file);
  struct damage {
    const char* name;
    std::string bytes;
    const char* text;
  };
  // The file holds two whole cases. Losing its last byte damages case 2, while extra bytes after
  // it are taken as the start of case 3, be they too short for a header or a version number of 7.
  const damage damaged[] = {
      {"cut_block", whole.substr(0, whole.size() - 1), "ends in a damaged case (case 2), and is left as it was"},
      {"stray_bytes", whole + "xy", "ends in a damaged case (case 3), and is left as it was"},
      {"bad_version_after", whole + std::string("\7\0\0\0", 4),
       "ends in a damaged case (case 3), and is left as it was"},
      {"no_qvr_file", "field notes\n", "is no QVR file, and is left as it was"},
  };
  for (const damage& d : damaged) {
    const std::string path = dir.file(d.name);
    // The stream is a temporary, closed at the end of this statement, so the bytes are in the file
    // before the writer opens it.
    std::ofstream(path, std::ios::binary) << d.bytes;
    qvr_output out;
    EXPECT_EQ(described(out.open(path.c_str(), output_mode::append)), d.text) << d.name;
    EXPECT_EQ(contents(path), d.bytes) << d.name;
  }
}

// The same case, written whole or in blocks of rows, makes the same bytes
// whichever runner takes its tiles and in whatever order, with tiles small
// enough that the rows are split by rows and by channels.
struct tiled_row {
  const char* name;
  std::int32_t format;
  std::int64_t nchan;
  std::int64_t nrlzns;
  bool block_order;  // the block's own order, as Octave holds arrays; else C order
  bool ranges_given;
};

void PrintTo(const tiled_row& row, std::ostream* os) { *os << row.name; }

class Tiled : public testing::TestWithParam<tiled_row> {};

// Writes the case whole and then, where that is possible, again in blocks of block_rows, and
// returns the bytes of the finished file, header included. Two calls for the same row and values
// can then be compared for any runner and tile size.
std::string case_bytes(const tiled_row& row, const std::vector<double>& v, std::int64_t length,
                       const task_runner* runner, std::int64_t tile_bytes, std::int64_t block_rows) {
  scratch_dir dir;
  const std::string path = dir.file("t.qvr");
  const std::int64_t stored = row.nchan > 64 ? 1 : row.nchan;
  // Wide enough for the values of the test, which lie between -32768 and 32768; a narrower range
  // would have them refused.
  const std::vector<double> lo(static_cast<std::size_t>(stored), -40000.0);
  const std::vector<double> hi(static_cast<std::size_t>(stored), 40000.0);
  case_description desc;
  desc.version = 3;
  desc.ndim = 3;
  desc.nrlzns = row.nrlzns;
  desc.nchan = row.nchan;
  desc.length = length;
  desc.format = row.format;
  if (row.ranges_given) {
    desc.mins = lo.data();
    desc.maxs = hi.data();
    desc.range_count = lo.size();
  }
  const std::ptrdiff_t streams = static_cast<std::ptrdiff_t>(row.nchan * row.nrlzns);
  const auto rows_from = [&](std::int64_t first, std::int64_t n) {
    // In the block's order neighbouring samples are one apart, channels a whole length apart and
    // realisations length * nchan apart, so moving on by rows moves the start by one for each row.
    // In C order it moves by a whole row of streams.
    if (row.block_order)
      return sample_rows<double>{v.data() + first, n, 1, static_cast<std::ptrdiff_t>(length),
                                 static_cast<std::ptrdiff_t>(length * row.nchan)};
    return sample_rows<double>{v.data() + first * streams, n, streams, static_cast<std::ptrdiff_t>(row.nrlzns), 1};
  };
  qvr_output out;
  EXPECT_TRUE(out.open(path.c_str(), output_mode::create).ok());
  case_writer w(out, runner, tile_bytes);
  EXPECT_EQ(described(w.write_whole(desc, rows_from(0, length))), "written");
  // A scaled case without given ranges cannot be written in blocks, as the codes of its first rows
  // depend on values not yet seen; it is compared as a whole case only.
  if (row.format != format_scaled_u16 || row.ranges_given) {
    EXPECT_EQ(described(w.begin(desc)), "written");
    for (std::int64_t s0 = 0; s0 < length; s0 += block_rows)
      EXPECT_EQ(described(w.write_rows(rows_from(s0, std::min(block_rows, length - s0)))), "written");
    EXPECT_EQ(described(w.end()), "written");
  }
  EXPECT_TRUE(out.commit().ok());
  return contents(path);
}

TEST_P(Tiled, TheBytesDoNotDependOnTheRunnerOrTheTiles) {
  const tiled_row& row = GetParam();
  // In blocks of 1000 this gives two full blocks and one of 600, so the last block differs in size
  // from the others.
  const std::int64_t length = 2600;
  std::vector<double> v(static_cast<std::size_t>(length * row.nchan * row.nrlzns));
  for (std::size_t k = 0; k < v.size(); ++k) {
    const auto i = static_cast<std::int64_t>(k);
    v[k] = row.format == format_i8 ? static_cast<double>((i * 37) % 256 - 128)
                                   : static_cast<double>((i * 7919) % 65536 - 32768);
    // Fractions for the two formats that take them. 0.375 is exact in a float next to numbers of
    // this size, so nothing is rounded away in float32.
    if (row.format == format_f32 || row.format == format_scaled_u16) v[k] += 0.375;
  }
  const std::string serial = case_bytes(row, v, length, nullptr, default_tile_bytes, length);
  // Two empty files would compare equal, so the reference is first shown to hold more than one
  // byte for each value.
  ASSERT_GT(serial.size(), static_cast<std::size_t>(length * row.nchan * row.nrlzns));
  for (const plan_kind& plan : plans()) {
    if (!plan.use_runner) continue;
    for (const std::int64_t tile : {std::int64_t{64}, std::int64_t{5000}}) {
      for (const std::int64_t block : {std::int64_t{1000}, length}) {
        // Compared inside EXPECT_TRUE so that a mismatch prints the plan, tile and block and not
        // the bytes of two whole files.
        EXPECT_TRUE(case_bytes(row, v, length, &plan.runner, tile, block) == serial)
            << plan.name << ", tiles of " << tile << " bytes, blocks of " << block << " rows";
      }
    }
  }
}

const tiled_row tiled_rows[] = {
    {"int16_c_order", format_i16, 4, 1, false, false},
    {"int8_realisations_block_order", format_i8, 3, 2, true, false},
    {"float32_c_order_realisations", format_f32, 2, 3, false, false},
    {"scaled_from_the_data", format_scaled_u16, 3, 1, false, false},
    {"scaled_given_ranges_block_order", format_scaled_u16, 2, 2, true, true},
    {"int16_ensemble", format_i16, 70, 1, false, false},
};

INSTANTIATE_TEST_SUITE_P(Rows, Tiled, testing::ValuesIn(tiled_rows),
                         [](const testing::TestParamInfo<tiled_row>& i) { return std::string(i.param.name); });

TEST(CaseWriter, TheFirstRefusalIsFoundWhicheverTileHoldsIt) {
  // C order (length, 3 channels, 2 realisations). In tiles of about 1,024
  // rows by one stream, refusals in a later tile come before those in an
  // earlier one; in one tile, a later stream's refusal of the same sample
  // comes first when its channel does.
  const std::int64_t length = 3000;
  const std::int64_t nchan = 3, nrlzns = 2;
  std::vector<double> v(static_cast<std::size_t>(length * nchan * nrlzns), 1.0);
  // First in the block's order, as it is in channel 0, but last by sample: a writer that reported
  // the first fault it met along the block would name this one.
  v[c_index(2999, 0, 0, nchan, nrlzns)] = 0.5;  // the last tile's last sample
  v[c_index(2050, 2, 0, nchan, nrlzns)] = 0.5;
  // Sample 2050 also fails in channel 2 of realisation 0. The channel is compared before the
  // realisation, so this one wins although its realisation is the later.
  v[c_index(2050, 1, 1, nchan, nrlzns)] = 1e6;  // the first: channel 1 before 2
  v[c_index(2051, 0, 0, nchan, nrlzns)] = NAN;
  case_description desc = spec_of(format_i16, nchan, length);
  desc.version = 3;
  desc.ndim = 3;
  desc.nrlzns = nrlzns;
  for (const plan_kind& plan : plans()) {
    for (const std::int64_t tile : {std::int64_t{64}, default_tile_bytes}) {
      scratch_dir dir;
      qvr_output out;
      ASSERT_TRUE(out.open(dir.file("r.qvr").c_str(), output_mode::create).ok());
      case_writer w(out, plan.use_runner ? &plan.runner : nullptr, tile);
      EXPECT_EQ(described(w.write_whole(desc, c_order(v, length, nchan, nrlzns))),
                "sample 2050 of channel 1 in realisation 1 is 1000000, which int16 (integers from -32768 to 32767) "
                "does not hold")
          << plan.name << ", tiles of " << tile << " bytes";
      // The case is refused whole, so the output ends where it began.
      EXPECT_EQ(out.end(), 0) << plan.name;
    }
  }
}

TEST(CaseWriter, ARowOfMoreStreamsThanATileHoldsIsSplitByStreams) {
  // One sample of 2,200,000 realisations: a single row's bytes are more
  // than any tile's scratch.
  const std::int64_t nrlzns = 2'200'000;
  std::vector<std::int16_t> v(static_cast<std::size_t>(nrlzns));
  // The values repeat after 30011, which is no power of two, so a tile put in the wrong place
  // would bring values that do not match.
  for (std::int64_t r = 0; r < nrlzns; ++r) v[static_cast<std::size_t>(r)] = static_cast<std::int16_t>(r % 30011);
  case_description desc = spec_of(format_i16, 1, 1);
  desc.version = 3;
  desc.ndim = 3;
  desc.nrlzns = nrlzns;
  scratch_dir dir;
  qvr_output out;
  ASSERT_TRUE(out.open(dir.file("wide.qvr").c_str(), output_mode::create).ok());
  // The one row holds 2,200,000 values, or 4.4 million bytes as int16, with the realisations side
  // by side. The channel stride is not used for moving, as there is a single channel.
  ASSERT_EQ(described(write_case(out, desc, sample_rows<std::int16_t>{v.data(), 1, nrlzns, 1, 1})), "written");
  ASSERT_TRUE(out.commit().ok());
  const std::vector<read_case> cases = read_back(dir.file("wide.qvr"));
  ASSERT_EQ(cases.size(), 1u);
  EXPECT_EQ(cases[0].values[0], 0.0);
  EXPECT_EQ(cases[0].values[30012], 1.0);
  // 73 * 30011 is 2,190,803, so the last value is 9196.
  EXPECT_EQ(cases[0].values[2'199'999], 2'199'999.0 - 73 * 30011.0);
  EXPECT_EQ(std::vector<double>(v.begin(), v.end()), cases[0].values);
}

// The header a chunked case starts with holds no ranges; the one it ends
// with holds each channel's from the data, zeros of write_zeros included.
struct ranges_row {
  const char* name;
  std::int32_t format;
  std::int64_t nchan;
  std::vector<double> values;  // C order, written in blocks of two rows
  bool zeros_after;            // the rest of a longer case as zeros
  std::vector<double> mins, maxs;
};

void PrintTo(const ranges_row& row, std::ostream* os) { *os << row.name; }

class RangesFromTheData : public testing::TestWithParam<ranges_row> {};

TEST_P(RangesFromTheData, TheHeaderIsWrittenAgainWithThemAtTheEnd) {
  const ranges_row& row = GetParam();
  // Fifteen values in 3 channels are 5 rows, written as blocks of 2, 2 and 1; the ranges have to
  // be gathered across the blocks.
  const std::int64_t rows = static_cast<std::int64_t>(row.values.size()) / row.nchan;
  for (const plan_kind& plan : plans()) {
    scratch_dir dir;
    qvr_output out;
    ASSERT_TRUE(out.open(dir.file("h.qvr").c_str(), output_mode::create).ok());
    // Tiles of 16 bytes split even these small blocks, so the ranges found in separate tiles have
    // to be joined as well.
    case_writer w(out, plan.use_runner ? &plan.runner : nullptr, 16);
    ASSERT_EQ(described(w.begin(spec_of(row.format, row.nchan, rows + (row.zeros_after ? 3 : 0)))), "written");
    for (std::int64_t s0 = 0; s0 < rows; s0 += 2) {
      sample_rows<double> block = c_order(row.values, std::min<std::int64_t>(2, rows - s0), row.nchan, 1);
      block.data += s0 * row.nchan;
      ASSERT_EQ(described(w.write_rows(block)), "written");
    }
    if (row.zeros_after) {
      ASSERT_EQ(described(w.write_zeros()), "written");
    }
    ASSERT_EQ(described(w.end()), "written");
    ASSERT_TRUE(out.commit().ok());
    const std::vector<read_case> cases = read_back(dir.file("h.qvr"));
    ASSERT_EQ(cases.size(), 1u) << plan.name;
    const qvr_details& d = cases[0].details;
    // Compares as many slots as the row expects, which for the ensemble is the one it stores.
    EXPECT_EQ(std::vector<double>(d.chan_min, d.chan_min + row.mins.size()), row.mins) << plan.name;
    EXPECT_EQ(std::vector<double>(d.chan_max, d.chan_max + row.maxs.size()), row.maxs) << plan.name;
  }
}

std::vector<double> ensemble_values() {
  std::vector<double> v(70 * 4);
  for (std::size_t k = 0; k < v.size(); ++k) v[k] = static_cast<double>(k % 70) - 3;  // channel c holds c - 3
  return v;
}

// With zeros after the data, channel 0's 5 to 9 becomes 0 to 9 and channel 1's -7 to -3 becomes -7
// to 0. The float32 row expects -1e20 exactly, which a float cannot hold: the range is that of the
// doubles given, before they are rounded for storing.
const ranges_row ranges_rows[] = {
    {"int16_each_channel_its_own",
     format_i16,
     3,
     {5, -7, 100, 9, -8, 200, 6, -9, 150, 4, -1, 300, 7, -2, 250},
     false,
     {4, -9, 100},
     {9, -1, 300}},
    {"int8_zeros_after_widen_to_zero", format_i8, 2, {5, -7, 9, -3}, true, {0, -7}, {9, 0}},
    {"float32_fractions", format_f32, 2, {0.25, -1e20, -0.5, 3.5}, false, {-0.5, -1e20}, {0.25, 3.5}},
    {"bitmap", format_bitmap, 2, {1, 0, 1, 0, 1, 0}, false, {1, 0}, {1, 0}},
    {"ensemble_one_range_for_all", format_i16, 70, ensemble_values(), false, {-3}, {66}},
};

INSTANTIATE_TEST_SUITE_P(Rows, RangesFromTheData, testing::ValuesIn(ranges_rows),
                         [](const testing::TestParamInfo<ranges_row>& i) { return std::string(i.param.name); });

TEST(CaseWriter, ASecondWriterCannotAppendToAFileBeingAppendedTo) {
  scratch_dir dir;
  const std::string file = dir.file("busy.qvr");
  write_file(file, {1, 2, 3});
  const std::string before = contents(file);
  const std::vector<double> more = {4};
  qvr_output first;
  ASSERT_TRUE(first.open(file.c_str(), output_mode::append).ok());
  // Written but not committed, so the first output still holds the file while the others try to
  // open it.
  ASSERT_TRUE(write_case(first, spec_of(format_i16, 1, 1), c_order(more, 1, 1, 1)).ok());
  {
    qvr_output second;
    EXPECT_EQ(described(second.open(file.c_str(), output_mode::append)),
              "is being appended to by another writer, and is left as it was");
    EXPECT_FALSE(second.is_open());
  }
  // In another process too, while the first still holds the file.
  const pid_t child = fork();
  if (child == 0) {
    qvr_output other;
    // The answer travels as the exit status. _exit ends the child here, so it does not go on with
    // the rest of the test or flush output buffers it inherited from the parent.
    _exit(other.open(file.c_str(), output_mode::append).fault == write_fault::append_busy ? 0 : 1);
  }
  // If waitpid failed, -1 would not read as a normal exit, so the check below could not pass by
  // mistake.
  int status = -1;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // The first writer's case may already lie after the old bytes, so just the old part is compared.
  EXPECT_EQ(contents(file).substr(0, before.size()), before);
  ASSERT_TRUE(first.commit().ok());
  // Once the first is done, the file is free again.
  qvr_output third;
  ASSERT_TRUE(third.open(file.c_str(), output_mode::append).ok());
  ASSERT_TRUE(write_case(third, spec_of(format_i16, 1, 1), c_order(more, 1, 1, 1)).ok());
  ASSERT_TRUE(third.commit().ok());
  const std::vector<read_case> cases = read_back(file);
  // The three values the file began with, then the case of the first writer, then that of the
  // third.
  ASSERT_EQ(cases.size(), 3u);
  EXPECT_EQ(cases[2].values, more);
}

// In a child whose files may grow to `limit` bytes: the writes past it fail
// as on a full disk.
int in_child_with_file_limit(std::int64_t limit, const std::function<int()>& body) {
  const pid_t child = fork();
  if (child == 0) {
    // By default this signal kills the process that writes past the limit; ignored, it lets the
    // write fail with an error that the writer can report.
    signal(SIGXFSZ, SIG_IGN);
    const rlimit r{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
    setrlimit(RLIMIT_FSIZE, &r);
    // What the body returns becomes the exit status. _exit runs no destructors, so an output that
    // must be abandoned has to be a local of the body, gone by the time it returns.
    _exit(body());
  }
  int status = 0;
  waitpid(child, &status, 0);
  // A child ended by a signal gives -1, which is none of the body's codes.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(CaseWriter, AFullDiskCutsAnAppendBackAndLeavesNoNewFile) {
  scratch_dir dir;
  const std::string file = dir.file("full.qvr");
  write_file(file, {1, 2, 3});
  const std::string before = contents(file);
  // 100,000 samples of two bytes are 200,000 bytes, well past the limit of 65,536 set below.
  const std::vector<double> big(100000, 5);
  // Tiles of 4 KiB, so that the failure comes in a worker's tile while
  // others are written.
  const auto attempt = [&](const std::string& path, output_mode mode, const task_runner* runner) {
    return in_child_with_file_limit(65536, [&] {
      qvr_output out;
      if (!out.open(path.c_str(), mode).ok()) return 2;
      case_writer w(out, runner, 4096);
      // The block's rows fail where they are written, before the case ends.
      write_status s = w.begin(spec_of(format_i16, 1, 100000));
      if (s.ok()) s = w.write_rows(c_order(big, 100000, 1, 1));
      if (described(s) != "writing failed: File too large; nothing of it is kept") return 3;
      // An append is cut back to the length the file had, a new file to nothing.
      const auto kept = static_cast<std::int64_t>(mode == output_mode::append ? before.size() : 0);
      if (w.case_open() || out.end() != kept) return 4;  // the case cut off
      // The same writer is used again after its failure, this time with the case whole, and has to
      // fail in the same way.
      s = w.write_whole(spec_of(format_i16, 1, 100000), c_order(big, 100000, 1, 1));
      if (described(s) != "writing failed: File too large; nothing of it is kept") return 5;
      return 0;  // the output abandoned as it goes out of scope
    });
  };
  for (const plan_kind& plan : plans()) {
    const task_runner* runner = plan.use_runner ? &plan.runner : nullptr;
    EXPECT_EQ(attempt(file, output_mode::append, runner), 0) << plan.name;
    EXPECT_EQ(contents(file), before) << plan.name;
    EXPECT_EQ(attempt(dir.file("new.qvr"), output_mode::create, runner), 0) << plan.name;
    // The new file must be absent under any name, a temporary one included; the file appended to
    // is the one entry left.
    EXPECT_EQ(dir.listing(), std::vector<std::string>{"full.qvr"}) << plan.name;
  }
}

TEST(CaseWriter, KilledAtAnyMomentLeavesNoFileOrTheCompleteOne) {
  scratch_dir dir;
  const std::string file = dir.file("k.qvr");
  // Each case is 8 million bytes and four are written, to give the kills time to land while
  // writing is under way.
  const std::int64_t n = 4'000'000;
  std::vector<std::int16_t> v(static_cast<std::size_t>(n));
  for (std::int64_t k = 0; k < n; ++k) v[static_cast<std::size_t>(k)] = static_cast<std::int16_t>(k % 1000);
  // Killed while its workers write their tiles; the last writer is left to
  // finish, however slow the machine.
  const task_runner runner = thread_task_runner();
  constexpr int finish = -1;
  for (int delay_us : {0, 2000, 5000, 10000, 20000, 40000, 80000, 200000, finish}) {
    const pid_t child = fork();
    if (child == 0) {
      qvr_output out;
      if (!out.open(file.c_str(), output_mode::create).ok()) _exit(2);
      for (int k = 0; k < 4; ++k)
        if (!write_case(out, spec_of(format_i16, 1, n), sample_rows<std::int16_t>{v.data(), n, 1, 1, 1},
                        sample_values::physical, &runner)
                 .ok())
          _exit(3);
      // The file may appear at its path from here on, so a child killed earlier leaves none.
      _exit(out.commit().ok() ? 0 : 4);
    }
    int status = -1;
    if (delay_us != finish) {
      usleep(static_cast<useconds_t>(delay_us));
      // A child that has already finished stays known to the system until waitpid, so the signal
      // cannot reach another process that was given its number.
      kill(child, SIGKILL);
    }
    waitpid(child, &status, 0);
    // SIGKILL leaves the writer no chance to clean up, so this shows that an unfinished file has
    // no name in the directory at any moment.
    EXPECT_LE(dir.listing().size(), 1u);
    if (delay_us == finish) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
      ASSERT_TRUE(exists(file));
    }
    // Killed before its commit, the child left nothing to check. A file that does exist must hold
    // the four cases, the last ending in 3,999,999 % 1000 = 999.
    if (!exists(file)) continue;
    const std::vector<read_case> cases = read_back(file);
    ASSERT_EQ(cases.size(), 4u) << "after " << delay_us << " us";
    EXPECT_EQ(cases[3].values[static_cast<std::size_t>(n - 1)], static_cast<double>((n - 1) % 1000));
    // Removed so that a file found in the next round can only be that round's.
    std::remove(file.c_str());
  }
}

}  // namespace
