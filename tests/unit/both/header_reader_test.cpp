// Reading native case headers: the record a header leaves, where the stream
// stands afterwards, the limits of the texts, and the headers that are
// rejected (cut short, negative counts).
#include <cstdio>
#include <cstring>
#include <memory>

#include "qvr_details.h"
#include "test_helpers.h"

using namespace host_test;

namespace {

// A record whose every slot holds a value of its own, so that a slot a
// header must not touch can be told apart.
qvr_details marked_record() {
  qvr_details d;
  std::memset(&d, 0, sizeof d);
  d.ndim = 3;
  d.nrlzns = 7;
  std::strcpy(d.domain_name, "old domain");
  std::strcpy(d.comment, "old comment");
  for (std::size_t k = 0; k < max_stored_channels; ++k) {
    std::snprintf(d.chan_name[k], chan_name_size, "old%zu", k);
    d.chan_min[k] = -100.0 - static_cast<double>(k);
    d.chan_max[k] = 100.0 + static_cast<double>(k);
  }
  return d;
}

fixture::native_header header_of(std::int32_t version, std::int32_t nchan) {
  fixture::native_header h;
  h.version = version;
  h.ndim = 4;
  h.nrlzns = 5;
  h.nchan = nchan;
  h.length = 123456;
  h.format = -2;
  h.domain_name = "Time (s)";
  h.incr = 0.25f;
  h.start = -3.5f;
  h.comment = "a comment";
  for (int k = 0; k < stored_channel_count(nchan); ++k) {
    h.names.push_back("name" + std::to_string(k));
    h.mins.push_back(-1.0 - k);
    h.maxs.push_back(2.0 + k * 0.5);
  }
  return h;
}

// Checks what a header read into a marked record leaves there.
void expect_read(const fixture::native_header& h, const qvr_details& d) {
  EXPECT_EQ(d.version, h.version);
  EXPECT_EQ(d.ndim, h.version == 3 ? h.ndim : 2);
  EXPECT_EQ(d.nrlzns, h.version == 3 ? h.nrlzns : 1);
  EXPECT_EQ(d.nchan, h.nchan);
  EXPECT_EQ(d.length, h.length);
  EXPECT_EQ(d.format, h.format);
  EXPECT_STREQ(d.domain_name, h.domain_name.c_str());
  EXPECT_EQ(d.incr, h.incr);
  EXPECT_EQ(d.start, h.start);
  EXPECT_STREQ(d.comment, h.comment.c_str());
  const std::size_t m = static_cast<std::size_t>(stored_channel_count(h.nchan));
  for (std::size_t k = 0; k < max_stored_channels; ++k) {
    SCOPED_TRACE(k);
    if (k < m) {
      EXPECT_STREQ(d.chan_name[k], h.names[k].c_str());
      EXPECT_EQ(d.chan_min[k], h.mins[k]);
      EXPECT_EQ(d.chan_max[k], h.maxs[k]);
    } else {
      EXPECT_STREQ(d.chan_name[k], ("old" + std::to_string(k)).c_str());
      EXPECT_EQ(d.chan_min[k], -100.0 - static_cast<double>(k));
      EXPECT_EQ(d.chan_max[k], 100.0 + static_cast<double>(k));
    }
  }
}

std::vector<std::int32_t> versions() { return v05_05 ? std::vector<std::int32_t>{2, 3} : std::vector<std::int32_t>{2}; }

}  // namespace

TEST(HeaderReader, FillsTheRecordAndStopsOnTheDataBlock) {
  for (std::int32_t version : versions()) {
    for (std::int32_t nchan : {0, 1, 3, 64, 65, 1000}) {
      SCOPED_TRACE("version " + std::to_string(version) + ", nchan " + std::to_string(nchan));
      const fixture::native_header h = header_of(version, nchan);
      const fixture::bytes header = fixture::encode(h);
      stream s = stream_of(fixture::bytes(header).fill(16, '\x55'));
      qvr_details d = marked_record();
      ASSERT_EQ(read_header(s.get(), d), header_status::read);
      EXPECT_EQ(std::ftell(s.get()), static_cast<long>(header.size()));
      expect_read(h, d);
    }
  }
}

TEST(HeaderReader, HeaderWithoutTextsOrChannels) {
  const struct {
    std::int32_t version;
    long size;
  } rows[] = {{2, 32}, {3, 40}};
  for (const auto& c : rows) {
    if (c.version == 3 && !v05_05) continue;
    SCOPED_TRACE(c.version);
    fixture::native_header h;
    h.version = c.version;
    h.nchan = 0;
    stream s = stream_of(fixture::encode(h).i32(-7));
    qvr_details d = marked_record();
    ASSERT_EQ(read_header(s.get(), d), header_status::read);
    EXPECT_EQ(std::ftell(s.get()), c.size);
    EXPECT_STREQ(d.domain_name, "");
    EXPECT_STREQ(d.comment, "");
    EXPECT_STREQ(d.chan_name[0], "old0");
  }
}

TEST(HeaderReader, VersionTwoOverAVersionThreeRecord) {
  if (!v05_05) GTEST_SKIP() << "this release reads versions 1 and 2 only";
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
  fixture::temp_file f(fixture::native_case_zeros(a).append(
      fixture::native_case(b, fixture::i16_samples({1, 2, 3, 4}))));
  const call_result r = run(1, {text(f.path()), number(2)});
  ASSERT_TRUE(r.ok()) << *r.error;
  EXPECT_EQ(r.out(0).dims, (std::vector<std::size_t>{2, 2}));
  EXPECT_EQ(r.out(0).real, (std::vector<double>{1, 2, 3, 4}));
}

namespace {

// The bytes of a version-2 header up to and including a count of the given
// field, with `count` as that count and the field's bytes after it.
enum class field { domain, comment, name0, name1 };

fixture::bytes header_with_count(field which, std::int32_t count) {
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
    if (c.which == field::domain) second.f32(1.0f).f32(0.0f).counted("cB");
    if (c.which != field::name0 && c.which != field::name1) second.counted("m0");
    if (c.which != field::name1) second.counted("m1");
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
      const std::string x(static_cast<std::size_t>(c.count), 'x');
      EXPECT_EQ(r.out(3).text, c.which == field::domain ? x : "dB");
      EXPECT_EQ(r.out(1).text, c.which == field::comment ? x : "cB");
      EXPECT_EQ(r.out(4).text, c.which == field::name0   ? x + "|m1"
                               : c.which == field::name1 ? "m0|" + x
                                                         : "m0|m1");
    } else {
      EXPECT_EQ(run(1, {text(f.path()), number(2)}).error, texts.reading_qvr_file);
      fixture::temp_file g(second);
      const call_result alone = run(1, {text(g.path()), text("q")});
      ASSERT_TRUE(alone.ok()) << *alone.error;
      EXPECT_EQ(alone.standard_output, c.first_message);
      EXPECT_EQ(alone.out(0).real, std::vector<double>{0.0});
    }
  }
}

TEST(HeaderReader, HeaderCutShortAfterItsVersionWord) {
  fixture::native_header a;
  a.nchan = 1;
  a.length = 1;
  a.comment = "a";
  const fixture::bytes good = fixture::native_case(a, fixture::i16_samples({3}));
  for (std::int32_t version : versions()) {
    fixture::native_header h = header_of(version, 2);
    h.comment = "cut";
    const std::string header = fixture::encode(h).str();
    // Every cut from just after the version word to one byte short.
    for (std::size_t cut = 4; cut < header.size(); ++cut) {
      SCOPED_TRACE("version " + std::to_string(version) + ", cut at " + std::to_string(cut));
      fixture::temp_file f(fixture::bytes(good).raw(header.substr(0, cut)));
      const call_result index = run(2, {text(f.path())});
      ASSERT_TRUE(index.ok()) << *index.error;
      EXPECT_EQ(index.out(0).real, std::vector<double>{1.0});
      EXPECT_EQ(index.out(1).text, "  1: a");
      EXPECT_EQ(index.standard_output, texts.cut_short);
      const call_result recall = run(1, {text(f.path()), number(2)});
      EXPECT_EQ(recall.error, texts.reading_qvr_file);
      EXPECT_EQ(recall.standard_output, texts.cut_short);
    }
    // The whole header with no data after it is a header, not a cut one.
    SCOPED_TRACE("whole header");
    fixture::temp_file f(fixture::bytes(good).raw(header));
    const call_result index = run(1, {text(f.path()), text("q")});
    ASSERT_TRUE(index.ok()) << *index.error;
    EXPECT_EQ(index.out(0).real, std::vector<double>{2.0});
    EXPECT_EQ(index.standard_output, "");
  }
}

TEST(HeaderReader, NegativeCountsAreRejected) {
  fixture::native_header a;
  a.nchan = 1;
  a.length = 1;
  a.comment = "a";
  const fixture::bytes good = fixture::native_case(a, fixture::i16_samples({3}));
  const struct {
    const char* what;
    std::int32_t version, nrlzns, nchan, length;
  } rows[] = {
      {"nchan -1", 2, 1, -1, 10},
      {"nchan lowest", 2, 1, INT32_MIN, 10},
      {"length -1", 2, 1, 1, -1},
      {"length -4, format 4", 2, 1, 2, -4},
      {"both negative", 2, 1, -3, -3},
      {"version 3, nrlzns -1", 3, -1, 1, 10},
      {"version 3, nrlzns lowest", 3, INT32_MIN, 1, 1},
      {"version 3, length -1", 3, 2, 1, -1},
  };
  for (const auto& c : rows) {
    if (c.version == 3 && !v05_05) continue;
    SCOPED_TRACE(c.what);
    fixture::native_header h;
    h.version = c.version;
    h.ndim = 3;
    h.nrlzns = c.nrlzns;
    h.nchan = c.nchan;
    h.length = c.length;
    h.format = 4;
    h.comment = "negative";
    // What follows would be read as the next header if the rejected one
    // were taken.
    fixture::temp_file f(fixture::bytes(good).append(fixture::encode(h)).append(good).append(good));
    const call_result index = run(2, {text(f.path())});
    ASSERT_TRUE(index.ok()) << *index.error;
    EXPECT_EQ(index.out(0).real, std::vector<double>{1.0});
    EXPECT_EQ(index.out(1).text, "  1: a");
    EXPECT_EQ(index.standard_output, texts.negative_count);
    EXPECT_EQ(index.console.find("negative"), std::string::npos) << index.console;
    for (double wanted : {2.0, 3.0}) {
      const call_result recall = run(1, {text(f.path()), number(wanted)});
      EXPECT_EQ(recall.error, texts.reading_qvr_file);
      EXPECT_EQ(recall.standard_output, texts.negative_count);
    }
  }
}
