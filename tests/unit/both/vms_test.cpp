// Cases written on VMS systems: the 512-byte header block, data runs padded
// to 512-byte blocks, the formats such cases cannot hold, and files that mix
// them with native cases.
#include <cstdio>
#include <cstring>
#include <memory>

#include "qvr_details.h"
#include "test_helpers.h"
#include "vms_helpers.h"

using namespace host_test;
using namespace vms_test;

namespace {

// The error of a VMS case in a format such a case cannot hold.
std::string format_error(std::int32_t format) {
  // A format other than 1 or -2 gets the BITMAP text, so callers may pass only 1, -2 or -1.
  return format == 1 ? texts.vms_format_1 : format == -2 ? texts.vms_format_minus_2 : texts.vms_format_bitmap;
}

void put_i32(std::string& s, std::size_t at, std::int32_t v) {
  const std::string b = fixture::bytes().i32(v).str();
  // Four bytes replace four, so the string keeps its length and the offsets of later fields hold
  // while a test patches several in turn.
  s.replace(at, 4, b);
}

void put_f32(std::string& s, std::size_t at, float v) {
  const std::string b = fixture::bytes().f32(v).str();
  s.replace(at, 4, b);
}

// A native case of one format-2 sample.
fixture::bytes native_one(std::int16_t sample, const std::string& comment) {
  // The format is left at the fixture's default, which must go on matching the two-byte sample
  // appended below.
  fixture::native_header h;
  h.nchan = 1;
  h.length = 1;
  h.comment = comment;
  return fixture::native_case(h, fixture::i16_samples({sample}));
}

// A VMS case of one channel whose block takes one 512-byte run.
fixture::bytes vms_case_of_format(std::int32_t format, const std::string& comment) {
  fixture::vms_header v;
  v.length = 4;
  v.format = format;
  v.comment = comment;
  // Header block and run make 1024 bytes, so a case placed after this one starts on the byte after
  // a full run.
  return fixture::encode(v).fill(512, '\x11');
}

}  // namespace

TEST(VmsHeader, BlockReadIntoTheRecord) {
  // Nine is the most channels a block holds: the fixed fields and the comment take 88 bytes and
  // each channel 44, so 9 need 484 of the 512 bytes while 10 would need 528.
  for (std::int32_t n : {1, 4, 9}) {
    SCOPED_TRACE(n);
    fixture::vms_header v;
    v.nchan = n;
    v.length = 1000;
    v.format = 4;
    v.domain_name = "Secs";  // stored as four letters and four blanks
    v.incr = 0.125f;
    v.start = -8.0f;
    // The first name fills its 16 bytes and leaves no blank to end on; the others are shorter and
    // come back padded.
    for (std::int32_t k = 0; k < n; ++k) v.names.push_back(k == 0 ? "ABCDEFGHIJKLMNOP" : "ch" + std::to_string(k));
    v.comment = std::string(40, 'a') + std::string(40, 'b');
    std::string block = fixture::encode(v).str();
    // The other channels' entries differ from the first's and must not
    // reach the record.
    const std::size_t un = static_cast<std::size_t>(n);
    // Each field is stored as an array over the channels, so its offset depends on the count. With
    // n = 4 the lengths start at 8, the formats at 24, the domain names at 40, the increments at
    // 72 and the starts at 88. With n = 1 there is nothing to patch.
    for (std::size_t k = 1; k < un; ++k) {
      put_i32(block, 8 + 4 * k, 7);
      put_i32(block, 8 + 4 * un + 4 * k, 2);
      block.replace(8 + 8 * un + 8 * k, 8, "OTHERDOM");
      put_f32(block, 8 + 16 * un + 4 * k, 9.0f);
      put_f32(block, 8 + 20 * un + 4 * k, 99.0f);
    }
    // The 4-byte entries nothing uses, and the rest of the block, carry bytes
    // that must not be taken either.
    for (std::size_t k = 0; k < un; ++k) put_i32(block, 8 + 24 * un + 4 * k, -1);
    // The comment ends at 88 + 44n, which is byte 484 for nine channels, leaving 28 bytes to
    // overwrite here.
    std::fill(block.begin() + static_cast<long>(88 + 44 * un), block.end(), '\xEE');

    // The extra byte after the block marks where the next read must begin.
    stream s = stream_of(fixture::bytes().raw(block).raw("M"));
    qvr_details d;
    std::memset(&d, 0, sizeof d);
    // These two start with values the header must replace, and the names and ranges below with
    // values that can be recognised later, so both a missed write and a stray one show up.
    d.ndim = 3;
    d.nrlzns = 7;
    for (std::size_t k = 0; k < max_stored_channels; ++k) {
      std::snprintf(d.chan_name[k], chan_name_size, "old%zu", k);
      d.chan_min[k] = 1.5 + static_cast<double>(k);
      d.chan_max[k] = -2.5;
    }
    ASSERT_EQ(read_header(s.get(), d), header_status::read);
    // The reader must consume the whole block, even though the fields end earlier, or the data
    // that follows would be read from the wrong place.
    EXPECT_EQ(s->reader().position(), 512);
    EXPECT_EQ(s->reader().ensure(1).data[0], 'M');

    EXPECT_EQ(d.version, 1);
    // Two dimensions and one realisation, whatever the record held before.
    EXPECT_EQ(d.ndim, 2);
    EXPECT_EQ(d.nrlzns, 1);
    EXPECT_EQ(d.nchan, n);
    EXPECT_EQ(d.length, 1000);
    EXPECT_EQ(d.format, 4);
    // All eight bytes of the field are kept, trailing blanks included.
    EXPECT_STREQ(d.domain_name, "Secs    ");
    EXPECT_EQ(d.incr, 0.125f);
    EXPECT_EQ(d.start, -8.0f);
    // The 80th byte of the field, the last 'b', is dropped, which leaves 79 characters.
    EXPECT_EQ(std::string(d.comment), std::string(40, 'a') + std::string(39, 'b'));
    // The loop covers every slot of the record, not just the n in use, to show that slots past the
    // channel count are left alone.
    for (std::size_t k = 0; k < max_stored_channels; ++k) {
      SCOPED_TRACE(k);
      if (k == 0) {
        EXPECT_STREQ(d.chan_name[k], "ABCDEFGHIJKLMNOP");
      } else if (k < un) {
        std::string name = "ch" + std::to_string(k);
        name.resize(16, ' ');
        EXPECT_EQ(std::string(d.chan_name[k]), name);
      } else {
        EXPECT_STREQ(d.chan_name[k], ("old" + std::to_string(k)).c_str());
      }
      // The block carries no ranges: they stay as they were.
      EXPECT_EQ(d.chan_min[k], 1.5 + static_cast<double>(k));
      EXPECT_EQ(d.chan_max[k], -2.5);
    }
  }
}

TEST(VmsHeader, RangesKeptFromAnEarlierNativeHeader) {
  fixture::native_header h;
  // With a length of 0 the native case has no samples, so the VMS block can follow its header
  // directly.
  h.nchan = 2;
  h.length = 0;
  h.names = {"p", "q"};
  h.mins = {1.5, -4.0};
  h.maxs = {2.5, 4.0};
  fixture::vms_header v;
  v.nchan = 3;
  v.names = {"x", "y", "z"};
  stream s = stream_of(fixture::encode(h).append(fixture::encode(v)));
  qvr_details d;
  // The record is cleared once, before both reads and not between them, because what the second
  // read leaves in place is the point of the test.
  std::memset(&d, 0, sizeof d);
  ASSERT_EQ(read_header(s.get(), d), header_status::read);
  ASSERT_EQ(read_header(s.get(), d), header_status::read);
  EXPECT_EQ(d.version, 1);
  EXPECT_EQ(d.chan_min[0], 1.5);
  EXPECT_EQ(d.chan_max[0], 2.5);
  EXPECT_EQ(d.chan_min[1], -4.0);
  EXPECT_EQ(d.chan_max[1], 4.0);
  // The native header had only two channels, so the third range still holds the zero from the
  // memset.
  EXPECT_EQ(d.chan_min[2], 0.0);
  EXPECT_EQ(std::string(d.chan_name[2]), "z" + std::string(15, ' '));
}

TEST(VmsData, RunsPaddedToBlocksOf512Bytes) {
  const struct {
    const char* what;
    std::int32_t format, nchan, length;
    // Each channel's run is rounded up to 512 bytes on its own, then multiplied by the channels.
    // 1000 two-byte samples are 2000 bytes, padded to 2048, and two channels make 4096; 129
    // four-byte samples are 516 bytes and need 1024.
    std::size_t block_bytes;
  } rows[] = {
      {"format 2, 2 channels of 1000", 2, 2, 1000, 4096}, {"format 4, 2 channels of 128, no filler", 4, 2, 128, 1024},
      {"format 4, 1 channel of 129", 4, 1, 129, 1024},    {"format 2, 3 channels of 256, no filler", 2, 3, 256, 1536},
      {"format 2, 9 channels of 10", 2, 9, 10, 9 * 512},  {"format 4, 1 channel of 1", 4, 1, 1, 512},
  };
  for (const auto& c : rows) {
    SCOPED_TRACE(c.what);
    fixture::vms_header v;
    v.nchan = c.nchan;
    v.length = c.length;
    v.format = c.format;
    v.domain_name = "ab";
    v.comment = "vms case";
    for (std::int32_t k = 0; k < c.nchan; ++k) v.names.push_back("c" + std::to_string(k));
    fixture::bytes file = fixture::encode(v);
    std::vector<double> expected;
    for (std::int32_t ch = 0; ch < c.nchan; ++ch) {
      fixture::bytes samples;
      for (std::int32_t s = 0; s < c.length; ++s) {
        // Channels get ranges that do not overlap: with 1000 samples, channel 0 runs from 500 to
        // 1499 and channel 1 from 1500 to 2499. The largest value in the table is 8509, within 16
        // bits.
        const double x = (ch + 1) * 1000 + s - 500;
        if (c.format == 2) {
          samples.i16(static_cast<std::int16_t>(x));
        } else {
          // The half is exact in a float and would be lost if the samples were taken as integers.
          samples.f32(static_cast<float>(x) + 0.5f);
        }
        expected.push_back(c.format == 2 ? x : x + 0.5);
      }
      // Filler read as a 16-bit sample would give 32639, a value no channel holds, so a run that
      // is not skipped to its end is noticed.
      file.append(fixture::vms_run(samples, '\x7F'));
    }
    ASSERT_EQ(file.size(), 512 + c.block_bytes);
    if (c.format == 2 && c.length == 1000) {
      // Channel 1's first sample at byte 2048 of the block.
      ASSERT_EQ(file.str().substr(512 + 2048, 2), fixture::bytes().i16(2 * 1000 - 500).str());
    }
    // A case after the padded runs shows whether the walk skips exactly the right number of bytes:
    // its header is found only if it does.
    file.append(native_one(77, "native"));
    fixture::temp_file f(file);

    const call_result r = run(5, {text(f.path()), number(1)});
    ASSERT_TRUE(r.ok()) << *r.error;
    EXPECT_EQ(r.console, "");
    EXPECT_EQ(r.out(0).dims,
              (std::vector<std::size_t>{static_cast<std::size_t>(c.length), static_cast<std::size_t>(c.nchan)}));
    // The samples were collected channel by channel, which is the column order of a length by
    // channels array.
    EXPECT_EQ(r.out(0).real, expected);
    EXPECT_EQ(r.out(1).text, kept_comment("vms case"));
    EXPECT_EQ(r.out(3).text, "ab      ");
    std::string names;
    for (std::int32_t k = 0; k < c.nchan; ++k) {
      std::string name = "c" + std::to_string(k);
      name.resize(16, ' ');
      names += (k == 0 ? "" : "|") + name;
    }
    // Names are joined by '|' with their blank padding kept, so each takes 16 characters.
    EXPECT_EQ(r.out(4).text, names);

    const call_result next = run(1, {text(f.path()), number(2)});
    ASSERT_TRUE(next.ok()) << *next.error;
    EXPECT_EQ(next.out(0).real, std::vector<double>{77.0});
    const call_result index = run(2, {text(f.path()), text("q")});
    ASSERT_TRUE(index.ok()) << *index.error;
    EXPECT_EQ(index.out(1).text, "  1: " + kept_comment("vms case") + "|  2: native");
  }
}

TEST(VmsData, RejectedFormatsEndTheCall) {
  for (std::int32_t format : {1, -2, -1}) {
    SCOPED_TRACE(format);
    fixture::temp_file f(
        native_one(1, "before").append(vms_case_of_format(format, "the vms case")).append(native_one(3, "after")));

    const call_result brief = run(2, {text(f.path())});
    EXPECT_EQ(brief.error, format_error(format));
    // The index lines up to the rejected case's own have been printed.
    const std::size_t first = brief.console.find("before");
    const std::size_t own = brief.console.find(kept_comment("the vms case"));
    EXPECT_NE(first, std::string::npos) << brief.console;
    EXPECT_NE(own, std::string::npos) << brief.console;
    EXPECT_LT(first, own);
    EXPECT_EQ(brief.console.find("after"), std::string::npos) << brief.console;

    const call_result verbose = run(1, {text(f.path()), text("v")});
    EXPECT_EQ(verbose.error, format_error(format));
    // The block of the rejected case is begun before the error ends the call, and the third case
    // is never reached.
    EXPECT_NE(verbose.console.find("Case number = 2;"), std::string::npos) << verbose.console;
    EXPECT_EQ(verbose.console.find("Case number = 3;"), std::string::npos) << verbose.console;

    const call_result quiet = run(2, {text(f.path()), text("q")});
    EXPECT_EQ(quiet.error, format_error(format));
    EXPECT_EQ(quiet.console, "");

    // Asking for case 3 fails as well, since the walk has to pass the rejected case to get there.
    for (double wanted : {2.0, 3.0, -1.0}) {
      EXPECT_EQ(run(1, {text(f.path()), number(wanted)}).error, format_error(format)) << wanted;
    }
    // Case 1 lies before the rejected one and can still be recalled, so the error depends on how
    // far the walk goes.
    const call_result before = run(1, {text(f.path()), number(1)});
    ASSERT_TRUE(before.ok()) << *before.error;
    EXPECT_EQ(before.out(0).real, std::vector<double>{1.0});
  }
}

TEST(VmsData, UnknownFormatMovesNothing) {
  for (std::int32_t format : {0, 3, 8}) {
    SCOPED_TRACE(format);
    fixture::vms_header v;
    // Two channels of ten samples are declared but no run is written. A walk that skipped data by
    // guessing a sample size would jump over the next header.
    v.nchan = 2;
    v.length = 10;
    v.format = format;
    v.comment = "odd";
    // The next header starts where the data block would.
    fixture::temp_file f(fixture::encode(v).append(native_one(5, "next")));
    const call_result index = run(2, {text(f.path()), text("q")});
    ASSERT_TRUE(index.ok()) << *index.error;
    EXPECT_EQ(index.out(1).text, "  1: " + kept_comment("odd") + "|  2: next");
    const call_result next = run(1, {text(f.path()), number(2)});
    ASSERT_TRUE(next.ok()) << *next.error;
    EXPECT_EQ(next.out(0).real, std::vector<double>{5.0});
    // Such a case is counted and listed, yet recalling it fails for want of data.
    EXPECT_EQ(run(1, {text(f.path()), number(1)}).error, texts.reading_data);
  }
}

TEST(VmsData, RunsCutShortByTheEndOfTheFile) {
  // Two channels of 300 format-2 samples: each run is 600 bytes of samples
  // and 424 of filler.
  std::vector<std::int16_t> ch0, ch1;
  for (std::int16_t s = 0; s < 300; ++s) {
    // No sample is zero, so a zero in the output can only mean a sample that was not read.
    ch0.push_back(static_cast<std::int16_t>(s + 1));
    ch1.push_back(static_cast<std::int16_t>(-s - 1));
  }
  const std::string whole = vms_case_i16({ch0, ch1}, "cut").str();
  ASSERT_EQ(whole.size(), 512u + 2048u);
  const struct {
    const char* what;
    std::size_t block_bytes;  // of the data block left in the file
    // Whole samples expected from each channel. A block cut to 1124 bytes holds the first run of
    // 1024 and 100 bytes of the second, which is 300 and 50 samples.
    std::size_t from_ch0, from_ch1;
    // The note depends on samples missing, not filler: at 1625 bytes both channels are complete
    // and nothing is printed, while at 700 bytes the second run is missing altogether.
    bool note;
  } rows[] = {
      {"inside the last run", 1024 + 100, 300, 50, true},
      {"at the start of the last run", 1024, 300, 0, true},
      {"inside the first run's filler", 700, 300, 0, true},
      {"inside the first run", 20, 10, 0, true},
      {"one byte into the first run", 1, 0, 0, true},
      {"inside the last run's filler", 1024 + 601, 300, 300, false},
      {"the whole block", 2048, 300, 300, false},
  };
  for (const auto& c : rows) {
    SCOPED_TRACE(c.what);
    fixture::temp_file f(whole.substr(0, 512 + c.block_bytes));
    const call_result r = run(1, {text(f.path()), number(1)});
    // Checked before the error, because the note is printed even when the call then fails.
    EXPECT_EQ(r.console, c.note ? texts.short_read_note : "");
    // Without a single whole sample the call ends in an error instead of returning zeros.
    if (c.from_ch0 + c.from_ch1 == 0) {
      EXPECT_EQ(r.error, texts.reading_data);
      continue;
    }
    ASSERT_TRUE(r.ok()) << *r.error;
    // run() has the host fill new arrays with a pattern, so the zeros expected for missing samples
    // are not just untouched elements.
    std::vector<double> expected(600, 0.0);
    std::copy(ch0.begin(), ch0.begin() + static_cast<long>(c.from_ch0), expected.begin());
    // The second channel starts at element 300 however few samples the first one delivered.
    std::copy(ch1.begin(), ch1.begin() + static_cast<long>(c.from_ch1), expected.begin() + 300);
    EXPECT_EQ(r.out(0).real, expected);
  }
  // Nothing of the block in the file at all.
  fixture::temp_file f(whole.substr(0, 512));
  const call_result r = run(1, {text(f.path()), number(1)});
  EXPECT_EQ(r.error, texts.reading_data);
  EXPECT_EQ(r.console, texts.short_read_note);
}

TEST(VmsHeader, ChannelCountsABlockCannotHold) {
  for (std::int32_t n : {0, -1, 10, 64, 65, 1000, INT32_MIN, INT32_MAX}) {
    SCOPED_TRACE(n);
    // The four words take 16 bytes and the filler completes the block, so it is the channel count
    // that stops the reader and not the end of the file.
    fixture::bytes bad = fixture::bytes().i32(1).i32(n).i32(4).i32(2).fill(512 - 16, 'q');
    fixture::temp_file f(native_one(1, "good").append(bad).append(native_one(2, "unreached")));

    // A bad header ends the index without an error: the cases before it are returned, and the
    // message goes to standard output instead of the console.
    const call_result index = run(2, {text(f.path())});
    ASSERT_TRUE(index.ok()) << *index.error;
    EXPECT_EQ(index.out(0).real, std::vector<double>{1.0});
    EXPECT_EQ(index.out(1).text, "  1: good");
    EXPECT_EQ(index.standard_output, texts.bad_vms_channel_count);
    EXPECT_EQ(index.console.find("unreached"), std::string::npos);

    const call_result recall = run(1, {text(f.path()), number(2)});
    // Recalling the bad case is an error, unlike indexing the file, though the same message is
    // printed.
    EXPECT_EQ(recall.error, texts.reading_qvr_file);
    EXPECT_EQ(recall.standard_output, texts.bad_vms_channel_count);
  }
}

TEST(VmsHeader, BlockCutShortOrWithANegativeLength) {
  fixture::vms_header v;
  v.length = 3;
  v.comment = "vms";
  const std::string block = fixture::encode(v).str();
  std::string negative = block;
  // Byte 8, after the version and the channel count, is the first channel's length.
  put_i32(negative, 8, -1);
  const struct {
    const char* what;
    std::string tail;  // after a good native case
    std::string standard_output;
    // Cases the index must count, including the good native one; 2 means the VMS block itself was
    // accepted.
    double cases;
  } rows[] = {
      {"nothing after the version word", block.substr(0, 4), texts.cut_short, 1},
      {"part of the channel count", block.substr(0, 6), texts.cut_short, 1},
      // No data can follow a block the file ends inside: no phantom case.
      {"cut inside the sample counts", block.substr(0, 20), texts.cut_short, 1},
      {"cut inside the comment", block.substr(0, 100), texts.cut_short, 1},
      {"one byte short", block.substr(0, 511), texts.cut_short, 1},
      // A whole block is a case; its data, which is not there, fails to read.
      {"no data after the block", block, "", 2},
      {"negative length", negative + std::string(512, '\0'), texts.negative_count, 1},
  };
  for (const auto& c : rows) {
    SCOPED_TRACE(c.what);
    fixture::temp_file f(native_one(1, "good").raw(c.tail));
    const call_result index = run(1, {text(f.path()), text("q")});
    ASSERT_TRUE(index.ok()) << *index.error;
    EXPECT_EQ(index.out(0).real, std::vector<double>{c.cases});
    EXPECT_EQ(index.standard_output, c.standard_output);
    const call_result recall = run(1, {text(f.path()), number(2)});
    // An accepted block fails only when its data is read, with the short read note, whereas a
    // refused header means that case 2 does not exist for the recall.
    EXPECT_EQ(recall.error, c.cases == 2 ? texts.reading_data : texts.reading_qvr_file);
    EXPECT_EQ(recall.console, c.cases == 2 ? texts.short_read_note : "");
  }
}

// Three kinds give six orders, plus three files such as 0, 0, 1, 0 that repeat a kind, so padded
// and unpadded data follow each other both ways.
TEST(VmsData, FilesMixingVmsAndNativeCases) { expect_every_order_read(kinds_of_both_releases()); }
