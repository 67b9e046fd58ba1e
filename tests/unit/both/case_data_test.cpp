// Native data blocks: the size a skip moves past for every format, blocks
// read short or not at all, unknown formats, and blocks beyond 2^31 bytes.
#include "case_data_helpers.h"
#include "test_helpers.h"

using namespace host_test;
using namespace case_data_test;

TEST(CaseData, SkipLandsOnTheNextHeaderForEveryFormat) {
  const block_row rows[] = {
      {"format 1", 2, 1, 1, 3, 5, 15},
      {"format 2", 2, 2, 1, 3, 5, 30},
      {"format 4, 2 by 100", 2, 4, 1, 2, 100, 800},
      {"format -2", 2, -2, 1, 3, 5, 30},
      {"BITMAP of 30 samples", 2, -1, 1, 3, 10, 4},
      {"BITMAP of 8 samples", 2, -1, 1, 1, 8, 1},
      {"BITMAP of 9 samples", 2, -1, 1, 1, 9, 2},
      {"BITMAP of 9 samples in 3 channels", 2, -1, 1, 3, 3, 2},
      {"BITMAP of 1 sample", 2, -1, 1, 1, 1, 1},
      {"65 channels of format 2", 2, 2, 1, 65, 2, 260},
      {"65 channels of BITMAP", 2, -1, 1, 65, 1, 9},
      {"100 channels of format 4", 2, 4, 1, 100, 3, 1200},
  };
  for (const block_row& c : rows) expect_block_passed_and_read(c);
}

TEST(CaseData, UnknownFormatMovesNothing) {
  for (std::int32_t format : {0, 3, -3, 5, 8, -4, 1000}) {
    SCOPED_TRACE(format);
    // The next header starts where the data block would.
    fixture::temp_file f(fixture::encode(header(2, format, 1, 2, 3)).append(follower()));
    expect_follower_reached(f.path());
    const call_result r = run(1, {text(f.path()), number(1)});
    EXPECT_EQ(r.error, texts.reading_data);
    EXPECT_EQ(r.console, "");
  }
}

TEST(CaseData, BlockCutShortByTheEndOfTheFile) {
  // 100 floats wanted, 8 bytes there: two samples and zeros for the rest.
  fixture::temp_file f(fixture::native_case(header(2, 4, 1, 1, 100), fixture::f32_samples({1.5f, -2.25f})));
  const call_result r = run(1, {text(f.path()), number(1)});
  ASSERT_TRUE(r.ok()) << *r.error;
  EXPECT_EQ(r.console, texts.short_read_note);
  std::vector<double> expected(100, 0.0);
  expected[0] = 1.5;
  expected[1] = -2.25;
  EXPECT_EQ(r.out(0).real, expected);

  // The file ends where the block should begin: nothing read at all.
  for (std::int32_t format : {1, 2, 4, -2, -1}) {
    SCOPED_TRACE(format);
    fixture::temp_file g(fixture::encode(header(2, format, 1, 2, 3)));
    const call_result none = run(1, {text(g.path()), number(1)});
    EXPECT_EQ(none.error, texts.reading_data);
    EXPECT_EQ(none.console, texts.short_read_note);
  }
}

TEST(CaseData, CasesWithoutSamples) {
  const empty_row rows[] = {
      {"no channels", 2, 1, 0, 10},
      {"no samples per channel", 2, 1, 3, 0},
      {"neither", 2, 1, 0, 0},
  };
  for (const empty_row& c : rows) expect_nothing_to_read(c);
}

TEST(CaseData, BlocksBeyondTwoGibibytesAreSkippedWhole) {
  const std::int32_t g = 1 << 30;
  const sparse_row rows[] = {
      {"4 GiB of floats", 2, 4, 1, 1, g, std::int64_t{4} << 30},
      {"2^31 samples of format 2", 2, 2, 1, 2, g, std::int64_t{4} << 30},
      {"2^31 - 1 bytes and one more", 2, 1, 1, 2, g, std::int64_t{2} << 30},
      {"2^32 bits", 2, -1, 1, 4, g, std::int64_t{1} << 29},
  };
  for (const sparse_row& c : rows) expect_skipped_whole(c);
}

TEST(CaseData, BlockRunningFarPastTheEndOfTheFile) {
  // Blocks larger than any file: the skip goes past the end, and the next
  // header read finds no more headers.
  const endless_row rows[] = {
      {"largest version 2 block", 2, 4, 1, INT32_MAX, INT32_MAX},
      {"largest BITMAP block", 2, -1, 1, INT32_MAX, INT32_MAX},
  };
  for (const endless_row& c : rows) expect_no_header_after(c);
}

// A case of two million samples, enough for the module to convert it on
// several threads: every sample in its place, whole or cut short part way
// (the note, then zeros), and no element of output 1 left unwritten.
TEST(CaseData, ACaseLargeEnoughForThreads) {
  constexpr std::int32_t length = 1000003;
  const fixture::native_header h = header(2, 1, 1, 2, length);
  std::string block(2 * static_cast<std::size_t>(length), '\0');
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>((i * 7 + i / 1000) & 0xFF);
  for (const std::size_t kept : {block.size(), std::size_t{1234567}}) {
    SCOPED_TRACE(kept);
    fixture::temp_file f(fixture::encode(h).raw(block.substr(0, kept)));
    const call_result r = run(1, {text(f.path()), number(1)});
    ASSERT_TRUE(r.ok()) << *r.error;
    EXPECT_EQ(r.console, kept == block.size() ? "" : texts.short_read_note);
    const value& x = r.out(0);
    ASSERT_EQ(x.dims, (std::vector<std::size_t>{static_cast<std::size_t>(length), 2}));
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < block.size(); ++i) {
      const double want = i < kept ? static_cast<double>(static_cast<std::int8_t>(block[i])) : 0.0;
      if (x.real[i] != want && wrong++ < 3) ADD_FAILURE() << "sample " << i << ": " << x.real[i] << ", not " << want;
    }
    EXPECT_EQ(wrong, 0u);
  }
}
