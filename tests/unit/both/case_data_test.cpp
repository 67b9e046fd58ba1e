// Native data blocks: the size a skip moves past for every format, blocks
// read short or not at all, unknown formats, and blocks beyond 2^31 bytes.
#include <unistd.h>

#include <cstdio>

#include "test_helpers.h"

using namespace host_test;

namespace {

fixture::native_header header(std::int32_t version, std::int32_t format, std::int32_t nrlzns, std::int32_t nchan,
                              std::int32_t length, const std::string& comment = "first") {
  fixture::native_header h;
  h.version = version;
  h.ndim = 3;
  h.nrlzns = nrlzns;
  h.nchan = nchan;
  h.length = length;
  h.format = format;
  h.comment = comment;
  return h;
}

// The case that follows the one under test: one sample, 321.
fixture::bytes follower() {
  return fixture::native_case(header(2, 2, 1, 1, 1, "next"), fixture::i16_samples({321}));
}

void expect_follower_reached(const std::string& path, std::size_t warnings_passing_the_first = 0) {
  const call_result index = run(2, {text(path), text("q")});
  ASSERT_TRUE(index.ok()) << *index.error;
  EXPECT_EQ(index.out(0).real, std::vector<double>{2.0});
  EXPECT_EQ(index.out(1).text, "  1: first|  2: next");
  EXPECT_EQ(index.standard_output, "");

  const call_result r = run(2, {text(path), number(2)});
  ASSERT_TRUE(r.ok()) << *r.error;
  EXPECT_EQ(r.out(0).real, std::vector<double>{321.0});
  EXPECT_EQ(r.out(1).text, "next");
  std::string warnings;
  for (std::size_t k = 0; k < warnings_passing_the_first; ++k) warnings += texts.many_channels;
  EXPECT_EQ(r.console, warnings);
}

}  // namespace

TEST(CaseData, SkipLandsOnTheNextHeaderForEveryFormat) {
  const struct {
    const char* what;
    std::int32_t version, format, nrlzns, nchan, length;
    std::size_t block_bytes;
  } rows[] = {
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
      {"version 3, format 2, 2 by 3 by 5", 3, 2, 2, 3, 5, 60},
      {"version 3, format 1", 3, 1, 4, 2, 3, 24},
      {"version 3, format -2", 3, -2, 2, 2, 2, 16},
      {"version 3, BITMAP of 9 samples", 3, -1, 3, 1, 3, 2},
      {"version 3, 65 channels of format 4", 3, 4, 2, 65, 1, 520},
  };
  for (const auto& c : rows) {
    if (c.version == 3 && !v05_05) continue;
    SCOPED_TRACE(c.what);
    const fixture::native_header h = header(c.version, c.format, c.nrlzns, c.nchan, c.length);
    const fixture::bytes first = fixture::encode(h).fill(c.block_bytes, '\xA5');
    fixture::temp_file f(fixture::bytes(first).append(follower()));
    expect_follower_reached(f.path(), c.nchan > 64 ? 1 : 0);

    // Read, the block is all there: no short-read note.
    fixture::temp_file alone(first);
    const call_result r = run(1, {text(alone.path()), number(1)});
    ASSERT_TRUE(r.ok()) << *r.error;
    EXPECT_EQ(r.console, c.nchan > 64 ? texts.many_channels : "");
    EXPECT_EQ(r.out(0).numel(), static_cast<std::size_t>(c.nrlzns) * c.nchan * c.length);
  }
}

TEST(CaseData, VersionThreeBlockHoldsRealisationsAfterEachOther) {
  if (!v05_05) GTEST_SKIP() << "this release reads versions 1 and 2 only";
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
  const struct {
    const char* what;
    std::int32_t version, nrlzns, nchan, length;
  } rows[] = {
      {"no channels", 2, 1, 0, 10},
      {"no samples per channel", 2, 1, 3, 0},
      {"neither", 2, 1, 0, 0},
      {"no realisations", 3, 0, 2, 5},
  };
  for (const auto& c : rows) {
    if (c.version == 3 && !v05_05) continue;
    for (std::int32_t format : {1, 2, 4, -2, -1}) {
      SCOPED_TRACE(std::string(c.what) + ", format " + std::to_string(format));
      fixture::temp_file f(fixture::encode(header(c.version, format, c.nrlzns, c.nchan, c.length)).append(follower()));
      const call_result r = run(1, {text(f.path()), number(1)});
      EXPECT_EQ(r.error, texts.reading_data);
      EXPECT_EQ(r.console, "");
      expect_follower_reached(f.path());
    }
  }
}

namespace {

// A file of a header, a data block of `block_bytes` that takes no room on
// the disk, and then the follower case.
void make_sparse(const fixture::temp_file& f, const fixture::bytes& header, std::int64_t block_bytes) {
  const auto end = static_cast<off_t>(static_cast<std::int64_t>(header.size()) + block_bytes);
  ASSERT_EQ(truncate(f.path().c_str(), end), 0);
  std::FILE* out = std::fopen(f.path().c_str(), "ab");
  ASSERT_NE(out, nullptr);
  const fixture::bytes next = follower();
  EXPECT_EQ(std::fwrite(next.str().data(), 1, next.size(), out), next.size());
  std::fclose(out);
}

}  // namespace

TEST(CaseData, BlocksBeyondTwoGibibytesAreSkippedWhole) {
  const std::int32_t g = 1 << 30;
  const struct {
    const char* what;
    std::int32_t version, format, nrlzns, nchan, length;
    std::int64_t block_bytes;
  } rows[] = {
      {"4 GiB of floats", 2, 4, 1, 1, g, std::int64_t{4} << 30},
      {"2^31 samples of format 2", 2, 2, 1, 2, g, std::int64_t{4} << 30},
      {"2^31 - 1 bytes and one more", 2, 1, 1, 2, g, std::int64_t{2} << 30},
      {"2^32 bits", 2, -1, 1, 4, g, std::int64_t{1} << 29},
      {"version 3, 16 GiB", 3, 4, 4, 1 << 15, 1 << 15, std::int64_t{16} << 30},
  };
  for (const auto& c : rows) {
    if (c.version == 3 && !v05_05) continue;
    SCOPED_TRACE(c.what);
    const fixture::bytes h = fixture::encode(header(c.version, c.format, c.nrlzns, c.nchan, c.length));
    fixture::temp_file f(h);
    make_sparse(f, h, c.block_bytes);
    expect_follower_reached(f.path(), c.nchan > 64 ? 1 : 0);
  }
}

TEST(CaseData, BlockRunningFarPastTheEndOfTheFile) {
  // Blocks larger than any file: the skip goes past the end, and the next
  // header read finds no more headers.
  const struct {
    const char* what;
    std::int32_t version, format, nrlzns, nchan, length;
  } rows[] = {
      {"largest version 2 block", 2, 4, 1, INT32_MAX, INT32_MAX},
      {"largest BITMAP block", 2, -1, 1, INT32_MAX, INT32_MAX},
      {"largest version 3 block", 3, 4, INT32_MAX, INT32_MAX, INT32_MAX},
  };
  for (const auto& c : rows) {
    if (c.version == 3 && !v05_05) continue;
    SCOPED_TRACE(c.what);
    fixture::temp_file f(
        fixture::encode(header(c.version, c.format, c.nrlzns, c.nchan, c.length)).append(follower()));
    const call_result index = run(2, {text(f.path()), text("q")});
    ASSERT_TRUE(index.ok()) << *index.error;
    EXPECT_EQ(index.out(0).real, std::vector<double>{1.0});
    EXPECT_EQ(index.out(1).text, "  1: first");
    EXPECT_EQ(index.standard_output, "");
  }
}
