// Reading native case headers: the record a header leaves, where the stream
// stands afterwards, the limits of the texts, and the headers that are
// rejected (cut short, negative counts).
#include "header_reader_helpers.h"
#include "test_helpers.h"

using namespace host_test;
using namespace header_reader_test;

// A version 2 header stores neither ndim nor nrlzns, so the record must end up with 2 and 1 there,
// although the described header says 4 and 5.
TEST(HeaderReader, FillsTheRecordAndStopsOnTheDataBlock) { expect_record_filled(2); }

// The 32 bytes are eight 4-byte fields: four leading integers, the domain name's count, the two
// floats and the comment's count. Both counts are 0, so no text bytes follow them.
TEST(HeaderReader, HeaderWithoutTextsOrChannels) { expect_empty_header_read(2, 32); }

namespace {

// The bytes of a version-2 header up to and including a count of the given
// field, with `count` as that count and the field's bytes after it.
enum class field { domain, comment, name0, name1 };

// Returns as soon as the chosen field is written, so the caller must append whatever comes after
// it. The fields before it are valid, which leaves the count as the only reason to reject the
// header.
fixture::bytes header_with_count(field which, std::int32_t count) {
  // A negative count gets no text bytes; cast to an unsigned size it would ask for an impossibly
  // long string.
  const std::string text(count > 0 ? static_cast<std::size_t>(count) : 0, 'x');
  fixture::bytes b;
  b.i32(2).i32(2).i32(1).i32(2);
  if (which == field::domain) return b.i32(count).raw(text);
  b.counted("dB").f32(1.0f).f32(0.0f);
  if (which == field::comment) return b.i32(count).raw(text);
  b.counted("cB");
  if (which == field::name0) return b.i32(count).raw(text);
  return b.counted("m0").i32(count).raw(text);
}

}  // namespace

TEST(HeaderReader, TextLimits) {
  // The first case's texts differ from the second's, so a message shows which header its text came
  // from: it quotes what the record still holds from the case before, such as "dA", not the
  // refused text.
  fixture::native_header first;
  first.nchan = 2;
  first.length = 1;
  first.domain_name = "dA";
  first.comment = "cA";
  first.names = {"n0", "n1"};
  const fixture::bytes first_case = fixture::native_case_zeros(first);

  const struct {
    const char* what;
    field which;
    std::int32_t count;
    std::string message;        // after the first case; empty when accepted
    std::string first_message;  // the same header as the file's first
  } rows[] = {
      {"domain name of 63", field::domain, 63, "", ""},
      {"domain name of 64", field::domain, 64, "Domain name too long: dA\n", "Domain name too long: \n"},
      {"domain name count -1", field::domain, -1, "Domain name too long: dA\n", "Domain name too long: \n"},
      {"comment of 511", field::comment, 511, "", ""},
      {"comment of 512", field::comment, 512, "Comment too long: cA\n", "Comment too long: \n"},
      {"comment count -1", field::comment, -1, "Comment too long: cA\n", "Comment too long: \n"},
      {"first name of 79", field::name0, 79, "", ""},
      {"first name of 80", field::name0, 80, "Channel name too long: n0\n", "Channel name too long: \n"},
      {"second name of 79", field::name1, 79, "", ""},
      {"second name of 80", field::name1, 80, "Channel name too long: n1\n", "Channel name too long: \n"},
      {"second name count -5", field::name1, -5, "Channel name too long: n1\n", "Channel name too long: \n"},
  };
  for (const auto& c : rows) {
    SCOPED_TRACE(c.what);
    fixture::bytes second = header_with_count(c.which, c.count);
    // Adds only the fields the helper left out. After a comment, for example, both names are still
    // due; after the first name, only "m1".
    if (c.which == field::domain) second.f32(1.0f).f32(0.0f).counted("cB");
    if (c.which != field::name0 && c.which != field::name1) second.counted("m0");
    if (c.which != field::name1) second.counted("m1");
    // Two channels need four doubles for their ranges, then one 16-bit sample each, 5 and 6.
    second.f64(0).f64(0).f64(0).f64(0).i16(5).i16(6);

    fixture::temp_file f(fixture::bytes(first_case).append(second));
    const call_result index = run(2, {text(f.path()), text("q")});
    ASSERT_TRUE(index.ok()) << *index.error;
    EXPECT_EQ(index.standard_output, c.message);
    EXPECT_EQ(index.out(0).real, std::vector<double>{c.message.empty() ? 2.0 : 1.0});

    if (c.message.empty()) {
      // The longest texts come back whole.
      const call_result r = run(5, {text(f.path()), number(2)});
      ASSERT_TRUE(r.ok()) << *r.error;
      EXPECT_EQ(r.out(0).real, (std::vector<double>{5, 6}));
      // The cast is sound because the rows with negative counts all expect a message and never get
      // here.
      const std::string x(static_cast<std::size_t>(c.count), 'x');
      EXPECT_EQ(r.out(3).text, c.which == field::domain ? x : "dB");
      EXPECT_EQ(r.out(1).text, c.which == field::comment ? x : "cB");
      EXPECT_EQ(r.out(4).text, c.which == field::name0 ? x + "|m1" : c.which == field::name1 ? "m0|" + x : "m0|m1");
    } else {
      EXPECT_EQ(run(1, {text(f.path()), number(2)}).error, texts.reading_qvr_file);
      // With no earlier header the record has no text to quote, so the message ends after the
      // colon and the index counts 0 cases without raising an error.
      fixture::temp_file g(second);
      const call_result alone = run(1, {text(g.path()), text("q")});
      ASSERT_TRUE(alone.ok()) << *alone.error;
      EXPECT_EQ(alone.standard_output, c.first_message);
      EXPECT_EQ(alone.out(0).real, std::vector<double>{0.0});
    }
  }
}

TEST(HeaderReader, HeaderCutShortAfterItsVersionWord) { expect_every_cut_rejected(2); }

TEST(HeaderReader, NegativeCountsAreRejected) {
  // In the last row the product of the counts is +9, so a check of the product alone would miss
  // it; each count has to be tested by itself.
  const negative_row rows[] = {
      {"nchan -1", 2, 1, -1, 10},           {"nchan lowest", 2, 1, INT32_MIN, 10}, {"length -1", 2, 1, 1, -1},
      {"length -4, format 4", 2, 1, 2, -4}, {"both negative", 2, 1, -3, -3},
  };
  for (const negative_row& c : rows) expect_negative_count_rejected(c);
}
