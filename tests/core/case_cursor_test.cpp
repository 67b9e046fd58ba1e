// The case cursor: where each case's block lies, counted from what it read
// rather than asked of the stream, for every layout; the steps that end a
// walk; and a case the format forbids passing, which stays where it is.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "bytes_walk.h"
#include "case_cursor.h"
#include "case_data.h"
#include "qvr_fixture.h"
#include "stream_walk.h"

namespace {

using fixture::bytes;

struct expected_case {
  std::int32_t version;
  std::int64_t block_offset;
  std::string comment;
};

// Native cases of both versions, a count that holds a NUL (the record keeps
// the text up to it, the file the whole count), a VMS case with its padded
// runs and one of a code that is no sample format (an empty block).
struct walk_file {
  bytes file;
  std::vector<expected_case> cases;

  walk_file() {
    fixture::native_header a;
    a.nchan = 2;
    a.length = 3;
    a.comment = "first";
    a.names = {"p1", "p2"};
    add(2, fixture::native_case(a, fixture::i16_samples({1, 2, 3, 4, 5, 6})), "first");

    bytes b;
    b.i32(3).i32(3).i32(2).i32(1).i32(2).i32(4).counted("time").f32(0.5f).f32(0).counted(std::string("ab\0cd", 5));
    b.counted("x").f64(-1).f64(1);
    add(3, bytes(b).append(fixture::f32_samples({1, 2, 3, 4})), "ab");

    fixture::vms_header v;
    v.nchan = 2;
    v.length = 100;
    v.format = 2;
    v.names = {"u", "v"};
    v.comment = "vms";
    bytes runs = fixture::vms_run(fixture::i16_samples(std::vector<std::int16_t>(100, 7)));
    runs.append(fixture::vms_run(fixture::i16_samples(std::vector<std::int16_t>(100, 8))));
    add(1, fixture::encode(v).append(runs), std::string("vms") + std::string(76, ' '));

    fixture::native_header unknown;
    unknown.format = 3;
    unknown.length = 1000;
    unknown.comment = "no format";
    add(2, fixture::encode(unknown), "no format");

    fixture::native_header last;
    last.length = 5000;  // past the distance a skip reads instead of seeking
    last.comment = "last";
    add(2, fixture::native_case_zeros(last), "last");
  }

  void add(std::int32_t version, const bytes& whole, const std::string& comment) {
    const std::int64_t header = header_bytes(whole);
    cases.push_back({version, static_cast<std::int64_t>(file.size()) + header, comment});
    file.append(whole);
  }

  // Where the block starts, found by the reader itself on a stream of the
  // case alone: the test does not repeat the cursor's arithmetic.
  static std::int64_t header_bytes(const bytes& whole) {
    fixture::bytes_walk walk(whole.str());
    qvr_details d{};
    read_qvr_details(walk.reader(), d, qvr_release::v05_05);
    return walk.reader().position();
  }
};

TEST(CaseCursor, BlockOffsetsOfEveryLayoutWithoutAskingTheStream) {
  const walk_file w;
  fixture::temp_file file(w.file);
  std::FILE* stream = std::fopen(file.path().c_str(), "rb");
  ASSERT_NE(stream, nullptr);
  stream_walk walk(stream, qvr_release::v05_05);
  qvr_case_cursor& cursor = walk.cursor();
  for (std::size_t k = 0; k < w.cases.size(); ++k) {
    SCOPED_TRACE("case " + std::to_string(k + 1));
    ASSERT_EQ(cursor.next(), case_step::ready);
    EXPECT_EQ(cursor.case_number(), k + 1);
    EXPECT_EQ(cursor.record().version, w.cases[k].version);
    EXPECT_EQ(std::string(cursor.record().comment), w.cases[k].comment);
    EXPECT_EQ(cursor.block_offset(), w.cases[k].block_offset);
  }
  EXPECT_EQ(cursor.next(), case_step::end_of_file);
  EXPECT_EQ(cursor.cases_read(), w.cases.size());
  EXPECT_EQ(cursor.case_number(), w.cases.size() + 1);
  EXPECT_EQ(cursor.next(), case_step::end_of_file);
  std::fclose(stream);
}

// A stream that cannot tell its position: the cases are found all the same,
// at the offsets counted from its first byte, and a block is read through
// what the walk has already read ahead of it.
TEST(CaseCursor, PipeWalksWithOffsetsAndReadsItsBlocks) {
  const walk_file w;
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::thread writer([&] {
    const std::string& b = w.file.str();
    std::size_t done = 0;
    while (done < b.size()) {
      const ssize_t n = write(fds[1], b.data() + done, b.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    close(fds[1]);
  });
  std::FILE* stream = fdopen(fds[0], "rb");
  stream_walk walk(stream, qvr_release::v05_05);
  qvr_case_cursor& cursor = walk.cursor();
  std::vector<std::string> comments;
  std::vector<double> first_samples(6, -1.0);
  while (cursor.next() == case_step::ready) {
    EXPECT_EQ(cursor.block_offset(), w.cases[comments.size()].block_offset);
    if (comments.empty()) {
      EXPECT_FALSE(cursor.block().seekable);
      std::vector<unsigned char> scratch(conversion_chunk_bytes);
      const conversion_plan plan{scratch.data(), nullptr, default_threaded_from};
      const case_read_result read =
          read_qvr_case(cursor.record(), cursor.block(), cursor.block_offset(), -1, first_samples.data(), plan);
      EXPECT_FALSE(read.short_read());
    }
    comments.push_back(cursor.record().comment);
  }
  EXPECT_EQ(first_samples, (std::vector<double>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(cursor.step(), case_step::end_of_file);
  std::fclose(stream);
  writer.join();
  ASSERT_EQ(comments.size(), w.cases.size());
  EXPECT_EQ(comments.back(), "last");
}

// A VMS case of a format VMS files do not carry is read and given, and then
// the walk stays on it: nothing after it is taken for a header.
TEST(CaseCursor, VmsFormatNotCarriedEndsTheWalkForGood) {
  fixture::vms_header v;
  v.length = 10;
  v.format = 1;
  v.comment = "bytes";
  fixture::native_header after;
  after.comment = "after";
  bytes b = fixture::encode(v);
  b.fill(512, '\0').append(fixture::native_case_zeros(after));
  std::string copy = b.str();
  std::FILE* stream = fmemopen(copy.data(), copy.size(), "rb");
  stream_walk walk(stream, qvr_release::v05_05);
  qvr_case_cursor& cursor = walk.cursor();
  EXPECT_EQ(cursor.next(), case_step::vms_format_not_carried);
  EXPECT_EQ(cursor.record().format, 1);
  EXPECT_EQ(cursor.cases_read(), 1u);
  EXPECT_EQ(cursor.next(), case_step::vms_format_not_carried);
  EXPECT_EQ(cursor.block_offset(), 512);
  EXPECT_STREQ(vms_format_refusal(1, qvr_release::v05_05), "quivload ERROR: Format 1 not supported for VMS QVR files.");
  EXPECT_EQ(vms_format_refusal(2, qvr_release::v05_05), nullptr);
  std::fclose(stream);
}

}  // namespace
