// Reading native case headers, shared by the tests of both releases and
// those of V05-05 alone (version 3): a record whose every slot is marked,
// headers of a given version, and the checks of what reading them leaves.
#pragma once

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "qvr_details.h"
#include "test_helpers.h"

namespace header_reader_test {

using host_test::call_result;
using host_test::number;
using host_test::read_header;
using host_test::run;
using host_test::stream;
using host_test::stream_of;
using host_test::text;
using host_test::texts;

// A record whose every slot holds a value of its own, so that a slot a
// header must not touch can be told apart.
inline qvr_details marked_record() {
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

inline fixture::native_header header_of(std::int32_t version, std::int32_t nchan) {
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
inline void expect_read(const fixture::native_header& h, const qvr_details& d) {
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

// Headers of the version with every kind of channel count fill the record
// and leave the stream on the data block.
inline void expect_record_filled(std::int32_t version) {
  for (std::int32_t nchan : {0, 1, 3, 64, 65, 1000}) {
    SCOPED_TRACE("version " + std::to_string(version) + ", nchan " + std::to_string(nchan));
    const fixture::native_header h = header_of(version, nchan);
    const fixture::bytes header = fixture::encode(h);
    stream s = stream_of(fixture::bytes(header).fill(16, '\x55'));
    qvr_details d = marked_record();
    ASSERT_EQ(read_header(s.get(), d), header_status::read);
    EXPECT_EQ(s->reader().position(), static_cast<std::int64_t>(header.size()));
    expect_read(h, d);
  }
}

// A header of no texts and no channels takes `size` bytes and empties the
// record's texts.
inline void expect_empty_header_read(std::int32_t version, long size) {
  SCOPED_TRACE(version);
  fixture::native_header h;
  h.version = version;
  h.nchan = 0;
  stream s = stream_of(fixture::encode(h).i32(-7));
  qvr_details d = marked_record();
  ASSERT_EQ(read_header(s.get(), d), header_status::read);
  EXPECT_EQ(s->reader().position(), size);
  EXPECT_STREQ(d.domain_name, "");
  EXPECT_STREQ(d.comment, "");
  EXPECT_STREQ(d.chan_name[0], "old0");
}

// One good case: one sample, 3, comment "a".
inline fixture::bytes good_case() {
  fixture::native_header a;
  a.nchan = 1;
  a.length = 1;
  a.comment = "a";
  return fixture::native_case(a, fixture::i16_samples({3}));
}

// Every cut of a header of the version, from just after its version word to
// one byte short, ends the headers; the whole header is a header.
inline void expect_every_cut_rejected(std::int32_t version) {
  const fixture::bytes good = good_case();
  fixture::native_header h = header_of(version, 2);
  h.comment = "cut";
  const std::string header = fixture::encode(h).str();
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
  SCOPED_TRACE("version " + std::to_string(version) + ", whole header");
  fixture::temp_file f(fixture::bytes(good).raw(header));
  const call_result index = run(1, {text(f.path()), text("q")});
  ASSERT_TRUE(index.ok()) << *index.error;
  EXPECT_EQ(index.out(0).real, std::vector<double>{2.0});
  EXPECT_EQ(index.standard_output, "");
}

// A header with a negative count.
struct negative_row {
  const char* what;
  std::int32_t version, nrlzns, nchan, length;
};

// The header is rejected and the headers end there.
inline void expect_negative_count_rejected(const negative_row& c) {
  SCOPED_TRACE(c.what);
  const fixture::bytes good = good_case();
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

}  // namespace header_reader_test
