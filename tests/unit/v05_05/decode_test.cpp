// Recalled samples of release V05-05 alone: realisations, and the array
// shapes of version 3.
#include <cstdint>

#include "../both/decode_helpers.h"

using namespace host_test;
using namespace decode_test;

TEST(Decode, FormatMinus2RangesApplyToEveryRealisation) {
  fixture::native_header h = header(-2, 2, 2);
  h.version = 3;
  h.ndim = 3;
  h.nrlzns = 2;
  h.mins = {0.0, -1.0};
  h.maxs = {65535.0, 1.0};
  fixture::bytes data;
  data.u16(7).u16(65535).u16(0).u16(32768);  // realisation 0
  data.u16(9).u16(1).u16(65535).u16(16384);  // realisation 1
  expect_recalled(recall(fixture::native_case(h, data)), {2, 2, 2},
                  {7.0, 65535.0, -1.0, 1.5259021896696368e-05, 9.0, 1.0, 1.0, -0.49999237048905165});
}

TEST(Decode, BitmapRealisationsFollowEachOtherInsideOneByte) {
  fixture::native_header h = header(-1, 1, 3);
  h.version = 3;
  h.ndim = 3;
  h.nrlzns = 3;
  // Bits 0-2 realisation 0 (1,1,0), 3-5 realisation 1 (0,0,1), 6-8
  // realisation 2 (0,1,1); the unused high bits of the second byte are set.
  const call_result r = recall(fixture::native_case(h, fixture::bytes().u8(0xA3).u8(0xFF)));
  expect_recalled(r, {3, 1, 3}, {1, 1, 0, 0, 0, 1, 0, 1, 1});
}

TEST(Decode, VersionThreeArrayShapes) {
  // ndim 2 and 3 give the shape the header asks for; any other ndim, or
  // ndim 2 with several realisations, gives all three sizes so that no
  // sample is lost.
  struct row {
    std::int32_t ndim, nrlzns;
    std::vector<std::size_t> dims;
  };
  const std::vector<row> rows = {
      {3, 2, {4, 3, 2}}, {2, 1, {4, 3}},    {3, 1, {4, 3, 1}},  {2, 2, {4, 3, 2}}, {1, 2, {4, 3, 2}},
      {4, 2, {4, 3, 2}}, {0, 2, {4, 3, 2}}, {-1, 2, {4, 3, 2}}, {1, 1, {4, 3, 1}}, {7, 3, {4, 3, 3}},
  };
  for (const row& c : rows) {
    SCOPED_TRACE(testing::Message() << "ndim " << c.ndim << ", nrlzns " << c.nrlzns);
    fixture::native_header h = header(2, 3, 4);
    h.version = 3;
    h.ndim = c.ndim;
    h.nrlzns = c.nrlzns;
    std::vector<std::int16_t> samples;
    std::vector<double> expected;
    for (int r = 0; r < c.nrlzns; ++r) {
      for (int ch = 0; ch < 3; ++ch) {
        for (int s = 0; s < 4; ++s) {
          samples.push_back(static_cast<std::int16_t>(100 * r + 10 * ch + s));
          expected.push_back(100 * r + 10 * ch + s);
        }
      }
    }
    expect_recalled(recall(fixture::native_case(h, fixture::i16_samples(samples))), c.dims, expected);
  }
}
