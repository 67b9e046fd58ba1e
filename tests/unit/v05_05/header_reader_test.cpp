// Reading version-3 headers, which release V05-05 alone reads: the record
// they fill, a version-2 header after one, and their negative counts.
#include <climits>

#include "../both/header_reader_helpers.h"

using namespace host_test;
using namespace header_reader_test;

TEST(HeaderReader, VersionThreeFillsTheRecordAndStopsOnTheDataBlock) { expect_record_filled(3); }

TEST(HeaderReader, VersionThreeHeaderWithoutTextsOrChannels) { expect_empty_header_read(3, 40); }

TEST(HeaderReader, VersionTwoOverAVersionThreeRecord) {
  fixture::native_header v3 = header_of(3, 2);
  v3.ndim = 3;
  v3.nrlzns = 5;
  const fixture::native_header v2 = header_of(2, 2);
  stream s = stream_of(fixture::encode(v3).append(fixture::encode(v2)));
  qvr_details d = marked_record();
  ASSERT_EQ(read_header(s.get(), d), header_status::read);
  EXPECT_EQ(d.ndim, 3);
  EXPECT_EQ(d.nrlzns, 5);
  ASSERT_EQ(read_header(s.get(), d), header_status::read);
  EXPECT_EQ(d.ndim, 2);
  EXPECT_EQ(d.nrlzns, 1);

  // Through a call: the version-2 case after a version-3 one of 3
  // dimensions comes back as a length-by-nchan array.
  fixture::native_header a;
  a.version = 3;
  a.ndim = 3;
  a.nrlzns = 2;
  a.nchan = 2;
  a.length = 3;
  fixture::native_header b;
  b.nchan = 2;
  b.length = 2;
  fixture::temp_file f(
      fixture::native_case_zeros(a).append(fixture::native_case(b, fixture::i16_samples({1, 2, 3, 4}))));
  const call_result r = run(1, {text(f.path()), number(2)});
  ASSERT_TRUE(r.ok()) << *r.error;
  EXPECT_EQ(r.out(0).dims, (std::vector<std::size_t>{2, 2}));
  EXPECT_EQ(r.out(0).real, (std::vector<double>{1, 2, 3, 4}));
}

TEST(HeaderReader, VersionThreeHeaderCutShortAfterItsVersionWord) { expect_every_cut_rejected(3); }

TEST(HeaderReader, VersionThreeNegativeCountsAreRejected) {
  const negative_row rows[] = {
      {"version 3, nrlzns -1", 3, -1, 1, 10},
      {"version 3, nrlzns lowest", 3, INT32_MIN, 1, 1},
      {"version 3, length -1", 3, 2, 1, -1},
  };
  for (const negative_row& c : rows) expect_negative_count_rejected(c);
}
