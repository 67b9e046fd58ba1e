// Recalled samples: each stored format converted into output 1, the shape
// of the array, and what a data block cut short decodes to.
#include <cstdint>

#include "decode_helpers.h"
#include "format_edges.h"
#include "test_helpers.h"

using namespace host_test;
using namespace decode_test;

// One channel of each format at its edges, as the core and Octave tests have them.
TEST(Decode, EveryFormatAtItsEdges) {
  for (const fixture::format_edge& e : fixture::format_edges()) {
    SCOPED_TRACE(e.what);
    fixture::native_header h = header(e.format, 1, static_cast<std::int32_t>(e.samples.size()));
    h.mins = std::vector<double>(1, e.min);
    h.maxs = std::vector<double>(1, e.max);
    const call_result r = recall(fixture::native_case(h, fixture::bytes().raw(e.block)));
    ASSERT_TRUE(r.ok()) << *r.error;
    const value& x = r.out(0);
    EXPECT_FALSE(x.is_text);
    EXPECT_EQ(x.dims, (std::vector<std::size_t>{e.samples.size(), 1}));
    EXPECT_EQ(fixture::exactly(x.real), fixture::exactly(e.samples));
    EXPECT_EQ(r.console, "");
    EXPECT_EQ(r.standard_output, "");
  }
}

TEST(Decode, FormatMinus2ScalesEachChannelWithItsOwnRange) {
  fixture::native_header h = header(-2, 2, 2);
  h.mins = {0.0, -1.0};
  h.maxs = {65535.0, 1.0};
  const call_result r = recall(fixture::native_case(h, fixture::bytes().u16(7).u16(65535).u16(0).u16(32768)));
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
      {"a channel across a byte boundary", 2, 5, fixture::bytes().u8(0x8B).u8(0xFD), {1, 1, 0, 1, 0, 0, 0, 1, 1, 0}},
  };
  for (const row& c : rows) {
    SCOPED_TRACE(c.what);
    expect_recalled(recall(fixture::native_case(header(-1, c.nchan, c.length), c.data)),
                    {static_cast<std::size_t>(c.length), static_cast<std::size_t>(c.nchan)}, c.expected);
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
  expect_recalled(recall(fixture::native_case(header(2, 3, 4), fixture::i16_samples(samples))), {4, 3}, expected);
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
