// Version-3 data blocks, which release V05-05 alone reads: the size a skip
// moves past, realisations one after another, a case of no realisations,
// and blocks beyond 2^31 bytes.
#include <cstdint>

#include "../both/case_data_helpers.h"

using namespace host_test;
using namespace case_data_test;

TEST(CaseData, VersionThreeSkipLandsOnTheNextHeaderForEveryFormat) {
  const block_row rows[] = {
      {"version 3, format 2, 2 by 3 by 5", 3, 2, 2, 3, 5, 60},
      {"version 3, format 1", 3, 1, 4, 2, 3, 24},
      {"version 3, format -2", 3, -2, 2, 2, 2, 16},
      {"version 3, BITMAP of 9 samples", 3, -1, 3, 1, 3, 2},
      {"version 3, 65 channels of format 4", 3, 4, 2, 65, 1, 520},
  };
  for (const block_row& c : rows) expect_block_passed_and_read(c);
}

TEST(CaseData, VersionThreeBlockHoldsRealisationsAfterEachOther) {
  // Element k holds the value k: sample 0 of channel 0 in the second
  // realisation is element 15, bytes 30 and 31 of the block.
  std::vector<std::int16_t> samples;
  for (std::int16_t k = 0; k < 30; ++k) samples.push_back(static_cast<std::int16_t>(k * 10));
  fixture::bytes file = fixture::native_case(header(3, 2, 2, 3, 5), fixture::i16_samples(samples));
  ASSERT_EQ(file.str().substr(file.size() - 30, 2), std::string("\x96\x00", 2));
  fixture::temp_file f(file.append(follower()));
  const call_result r = run(1, {text(f.path()), number(1)});
  ASSERT_TRUE(r.ok()) << *r.error;
  ASSERT_EQ(r.out(0).real.size(), 30u);
  for (std::size_t k = 0; k < 30; ++k) EXPECT_EQ(r.out(0).real[k], 10.0 * k) << k;
  expect_follower_reached(f.path());
}

TEST(CaseData, VersionThreeCaseWithoutRealisations) { expect_nothing_to_read({"no realisations", 3, 0, 2, 5}); }

TEST(CaseData, VersionThreeBlockBeyondTwoGibibytesIsSkippedWhole) {
  expect_skipped_whole({"version 3, 16 GiB", 3, 4, 4, 1 << 15, 1 << 15, std::int64_t{16} << 30});
}

TEST(CaseData, LargestVersionThreeBlockRunsFarPastTheEndOfTheFile) {
  expect_no_header_after({"largest version 3 block", 3, 4, INT32_MAX, INT32_MAX, INT32_MAX});
}
