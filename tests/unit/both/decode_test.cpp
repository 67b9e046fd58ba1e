// Recalled samples: each stored format converted into output 1, the shape
// of the array, and what a data block cut short decodes to.
#include <cmath>
#include <cstdint>
#include <limits>

#include "decode_helpers.h"
#include "test_helpers.h"

using namespace host_test;
using namespace decode_test;

// Format -2 values below are (max - min) / 65535 × u + min worked out in
// double arithmetic once and printed with %.17g; in the range -1 to 1,
// u = 1 gives -0.99996948195620661, 16384 -0.49999237048905165 and 32768
// 1.5259021896696368e-05, while u = 0 and 65535 give the ends exactly.
TEST(Decode, IntegerAndScaledFormatsAtTheirEdges) {
  struct row {
    const char* what;
    std::int32_t format;
    fixture::bytes data;
    std::vector<double> mins, maxs;
    std::vector<double> expected;
  };
  const std::vector<row> rows = {
      {"format 1", 1, fixture::bytes().u8(0xFF).u8(0x7F).u8(0x80).u8(0x01), {}, {},
       {-1.0, 127.0, -128.0, 1.0}},
      {"format 2", 2, fixture::bytes().u16(0x8000).u16(0x7FFF).u16(0xFFFF).u16(0x1234), {}, {},
       {-32768.0, 32767.0, -1.0, 4660.0}},
      {"format -2 in -1..1", -2, fixture::bytes().u16(0).u16(32768).u16(65535).u16(1), {-1.0}, {1.0},
       {-1.0, 1.5259021896696368e-05, 1.0, -0.99996948195620661}},
      {"format -2 with equal minimum and maximum", -2,
       fixture::bytes().u16(0).u16(1234).u16(65535).u16(32768), {3.5}, {3.5}, {3.5, 3.5, 3.5, 3.5}},
  };
  for (const row& c : rows) {
    SCOPED_TRACE(c.what);
    fixture::native_header h = header(c.format, 1, 4);
    h.mins = c.mins;
    h.maxs = c.maxs;
    const call_result r = recall(fixture::native_case(h, c.data));
    expect_recalled(r, {4, 1}, c.expected);
    EXPECT_EQ(r.console, "");
    EXPECT_EQ(r.standard_output, "");
  }
}

TEST(Decode, FloatsKeepInfinitiesNaNDenormalsAndSignedZero) {
  const float inf = std::numeric_limits<float>::infinity();
  const float denormal = std::numeric_limits<float>::denorm_min();
  const call_result r = recall(fixture::native_case(
      header(4, 1, 6), fixture::f32_samples({inf, -inf, std::nanf(""), denormal, -0.0f, 0.1f})));
  ASSERT_TRUE(r.ok()) << *r.error;
  const value& x = r.out(0);
  ASSERT_EQ(x.dims, (std::vector<std::size_t>{6, 1}));
  EXPECT_EQ(x.real[0], std::numeric_limits<double>::infinity());
  EXPECT_EQ(x.real[1], -std::numeric_limits<double>::infinity());
  EXPECT_TRUE(std::isnan(x.real[2]));
  EXPECT_EQ(x.real[3], static_cast<double>(denormal));
  EXPECT_NE(x.real[3], 0.0);
  EXPECT_EQ(x.real[4], 0.0);
  EXPECT_TRUE(std::signbit(x.real[4]));
  EXPECT_EQ(x.real[5], static_cast<double>(0.1f));
}

TEST(Decode, FormatMinus2ScalesEachChannelWithItsOwnRange) {
  fixture::native_header h = header(-2, 2, 2);
  h.mins = {0.0, -1.0};
  h.maxs = {65535.0, 1.0};
  const call_result r =
      recall(fixture::native_case(h, fixture::bytes().u16(7).u16(65535).u16(0).u16(32768)));
  expect_recalled(r, {2, 2}, {7.0, 65535.0, -1.0, 1.5259021896696368e-05});
}

TEST(Decode, FormatMinus2BeyondSixtyFourChannelsUsesTheOneStoredRange) {
  // A first case of 64 channels leaves ranges in slots 1 to 63; the ensemble
  // that follows stores slot 0 only, and that pair scales all its channels:
  // -65535 to 65535, a scale of exactly 2, so that sample u is 2u - 65535.
  fixture::native_header wide = header(2, 64, 0);
  for (int c = 0; c < 64; ++c) {
    wide.mins.push_back(100.0 + c);
    wide.maxs.push_back(300.0 + c);
  }
  fixture::native_header ensemble = header(-2, 65, 1);
  ensemble.mins = {-65535.0};
  ensemble.maxs = {65535.0};
  fixture::bytes data;
  std::vector<double> expected;
  for (int c = 0; c < 65; ++c) {
    data.u16(static_cast<std::uint16_t>(c * 1000));
    expected.push_back(2000.0 * c - 65535.0);
  }
  fixture::bytes file = fixture::native_case_zeros(wide);
  file.append(fixture::native_case(ensemble, data));
  expect_recalled(recall(file, 2), {1, 65}, expected);
}

TEST(Decode, BitmapTakesBitsLowestFirstAcrossChannels) {
  struct row {
    const char* what;
    std::int32_t nchan, length;
    fixture::bytes data;
    std::vector<double> expected;
  };
  const std::vector<row> rows = {
      // 0x25 with bits 6 and 7 also set: they lie beyond the six samples.
      {"two channels in one byte", 2, 3, fixture::bytes().u8(0xE5), {1, 0, 1, 0, 0, 1}},
      {"a channel across a byte boundary", 2, 5, fixture::bytes().u8(0x8B).u8(0xFD),
       {1, 1, 0, 1, 0, 0, 0, 1, 1, 0}},
  };
  for (const row& c : rows) {
    SCOPED_TRACE(c.what);
    expect_recalled(recall(fixture::native_case(header(-1, c.nchan, c.length), c.data)),
                    {static_cast<std::size_t>(c.length), static_cast<std::size_t>(c.nchan)},
                    c.expected);
  }
}

TEST(Decode, VersionTwoGivesLengthByNchanWithChannelZeroFirst) {
  std::vector<std::int16_t> samples;
  std::vector<double> expected;
  for (int c = 0; c < 3; ++c) {
    for (int s = 0; s < 4; ++s) {
      samples.push_back(static_cast<std::int16_t>(10 * c + s));
      expected.push_back(10 * c + s);
    }
  }
  expect_recalled(recall(fixture::native_case(header(2, 3, 4), fixture::i16_samples(samples))),
                  {4, 3}, expected);
}

TEST(Decode, ShortReadDecodesTheMissingSamplesFromZeros) {
  struct row {
    const char* what;
    std::int32_t format;
    fixture::bytes data;  // less than the block
    std::vector<double> expected;
  };
  const std::vector<row> rows = {
      {"format 2", 2, fixture::bytes().i16(-5).i16(6), {-5.0, 6.0, 0.0, 0.0}},
      {"format 4", 4, fixture::f32_samples({2.5f}), {2.5, 0.0, 0.0, 0.0}},
      {"format -2 gives the channel minimum", -2, fixture::bytes().u16(65535), {7.0, 5.0, 5.0, 5.0}},
  };
  for (const row& c : rows) {
    SCOPED_TRACE(c.what);
    fixture::native_header h = header(c.format, 1, 4);
    h.mins = {5.0};
    h.maxs = {7.0};
    const call_result r = recall(fixture::native_case(h, c.data));
    expect_recalled(r, {4, 1}, c.expected);
    EXPECT_EQ(r.console, texts.short_read_note);
  }
}
