// Converting a case's data block into a front end's values, straight from bytes in
// memory: every format's values, blocks cut short or unreadable part way,
// and the same result however the work is split among threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "case_data.h"
#include "case_sizes.h"
#include "format_edges.h"
#include "le_bytes.h"
#include "test_runners.h"

namespace {

// A file in memory. Bytes in [bad_begin, bad_end) cannot be read, as on a
// failing disk: a read stops short at them, while reads past them succeed.
struct memory_file {
  std::string bytes;
  std::int64_t bad_begin = -1;
  std::int64_t bad_end = -1;
};

source_read read_memory(void* context, std::int64_t offset, unsigned char* into, std::int64_t n) {
  const auto& f = *static_cast<const memory_file*>(context);
  std::int64_t end = offset + n;
  if (end > static_cast<std::int64_t>(f.bytes.size())) end = static_cast<std::int64_t>(f.bytes.size());
  const bool failing = f.bad_begin >= 0 && offset < f.bad_end && end > f.bad_begin;
  if (failing) end = offset < f.bad_begin ? f.bad_begin : offset;
  if (end <= offset) return {0, failing ? EIO : 0};
  std::memcpy(into, f.bytes.data() + offset, static_cast<std::size_t>(end - offset));
  return {end - offset, failing ? EIO : 0};
}

byte_source source_of(const memory_file& file) {
  return {&read_memory, nullptr, nullptr, const_cast<memory_file*>(&file), true, true};
}

constexpr std::uint64_t pattern_bits = 0x7FF4'0000'DEAD'BEEFull;

bool is_pattern(double d) {
  std::uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  return bits == pattern_bits;
}

struct outcome {
  case_read_result result;
  std::vector<double> values;
};

// The block starts `offset` bytes into the file. The output starts as the
// pattern of memory no one wrote; threaded_from is tiny, so that even
// a small case is split among the runner's workers.
outcome convert(const qvr_details& d, const memory_file& file, std::int64_t offset, const plan_kind& kind,
                std::int64_t available = -1) {
  double pattern;
  std::memcpy(&pattern, &pattern_bits, sizeof pattern);
  outcome o;
  o.values.assign(static_cast<std::size_t>(sample_count(d)), pattern);
  std::vector<unsigned char> scratch(scratch_bytes_for(kind.use_runner ? &kind.runner : nullptr));
  const conversion_plan plan{scratch.data(), kind.use_runner ? &kind.runner : nullptr, 8};
  const byte_source source = source_of(file);
  o.result = read_qvr_case(d, source, offset, available, o.values.data(), plan);
  for (double v : o.values) EXPECT_FALSE(is_pattern(v)) << "an element was never written";
  return o;
}

// The same through windows of `window` samples (a multiple of 8), one after
// another into one array, on the real threads for windows of 64 samples or
// more (starting threads for every window of 8 would only slow the test).
outcome convert_in_windows(const qvr_details& d, const memory_file& file, std::int64_t window) {
  outcome o;
  o.values.assign(static_cast<std::size_t>(sample_count(d)), 0.0);
  const task_runner runner = thread_task_runner();
  std::vector<unsigned char> scratch(scratch_bytes_for(&runner));
  const conversion_plan plan{scratch.data(), &runner, 64};
  const byte_source source = source_of(file);
  qvr_case_reader reader(d, source, 0, -1, plan);
  std::vector<double> piece;
  for (std::int64_t first = 0; first < sample_count(d); first += window) {
    const std::int64_t n = sample_count(d) - first < window ? sample_count(d) - first : window;
    piece.assign(static_cast<std::size_t>(n), 0.0);
    reader.convert(first, n, piece.data());
    std::copy(piece.begin(), piece.end(), o.values.begin() + first);
  }
  o.result = reader.result();
  return o;
}

bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// Every plan gives the same bits and counts; returns the one-thread outcome.
outcome convert_every_way(const qvr_details& d, const memory_file& file, std::int64_t offset = 0) {
  const std::vector<plan_kind> kinds = plans();
  const outcome serial = convert(d, file, offset, kinds[0]);
  for (std::size_t k = 1; k < kinds.size(); ++k) {
    SCOPED_TRACE(kinds[k].name);
    const outcome o = convert(d, file, offset, kinds[k]);
    EXPECT_EQ(o.result.elements_read, serial.result.elements_read);
    EXPECT_EQ(o.result.elements_wanted, serial.result.elements_wanted);
    EXPECT_TRUE(same_bits(o.values, serial.values));
  }
  return serial;
}

qvr_details record(std::int32_t version, std::int32_t format, std::int32_t nrlzns, std::int32_t nchan,
                   std::int32_t length) {
  qvr_details d{};
  d.version = version;
  d.ndim = nrlzns > 1 ? 3 : 2;
  d.nrlzns = nrlzns;
  d.nchan = nchan;
  d.length = length;
  d.format = format;
  return d;
}

std::string le16(std::initializer_list<int> v) {
  std::string s;
  for (int x : v) {
    s += static_cast<char>(x & 0xFF);
    s += static_cast<char>((x >> 8) & 0xFF);
  }
  return s;
}

std::string lef32(std::initializer_list<float> v) {
  std::string s;
  for (float x : v) {
    unsigned char b[4];
    store_le_f32(b, x);
    s.append(reinterpret_cast<const char*>(b), 4);
  }
  return s;
}

}  // namespace

TEST(CaseReader, EveryFormatsValues) {
  struct row {
    const char* what;
    qvr_details d;
    std::string block;
    std::vector<double> expected;
  };
  std::vector<row> rows = {
      {"bitmap 0x25, 3 by 2", record(2, -1, 1, 2, 3), "\x25", {1, 0, 1, 0, 0, 1}},
      {"bitmap realisations share a byte", record(3, -1, 2, 1, 3), "\x0E", {0, 1, 1, 1, 0, 0}},
      {"16-bit realisations", record(3, 2, 2, 2, 1), le16({1, 2, 3, 4}), {1, 2, 3, 4}},
  };
  // Scaled codes: channel 0 in 10 .. 10 + 65535 / 2, channel 1 in -4 .. -4 + 65535 * 2,
  // the same ranges in every realisation.
  row scaled{"scaled 16-bit, 2 channels, 2 realisations",
             record(3, -2, 2, 2, 2),
             le16({0, 65535, 1, 3, 2, 65534, 100, 0}),
             {10, 32777.5, -2, 2, 11, 32777, 196, -4}};
  scaled.d.chan_min[0] = 10;
  scaled.d.chan_max[0] = 10 + 65535 / 2.0;
  scaled.d.chan_min[1] = -4;
  scaled.d.chan_max[1] = -4 + 65535 * 2.0;
  rows.push_back(scaled);
  // An ensemble stores one range, channel 0's, for all of its channels.
  row ensemble{"scaled ensemble of 65 channels", record(2, -2, 1, 65, 1), {}, {}};
  ensemble.d.chan_min[0] = 1;
  ensemble.d.chan_max[0] = 1 + 65535;
  ensemble.d.chan_min[1] = 1000;  // never used
  for (int c = 0; c < 65; ++c) {
    ensemble.block += le16({c * 3});
    ensemble.expected.push_back(1 + c * 3);
  }
  rows.push_back(ensemble);
  // One channel of each format at its edges, as the host and Octave tests have them.
  for (const fixture::format_edge& e : fixture::format_edges()) {
    row edge{e.what.c_str(), record(2, e.format, 1, 1, static_cast<std::int32_t>(e.samples.size())), e.block,
             e.samples};
    edge.d.chan_min[0] = e.min;
    edge.d.chan_max[0] = e.max;
    rows.push_back(edge);
  }

  for (const row& c : rows) {
    SCOPED_TRACE(c.what);
    memory_file f{"header" + c.block};
    const outcome o = convert_every_way(c.d, f, 6);
    EXPECT_EQ(o.result.elements_read, o.result.elements_wanted);
    EXPECT_FALSE(o.result.short_read());
    EXPECT_EQ(fixture::exactly(o.values), fixture::exactly(c.expected));
  }
}

// Single floats are the module's doubles rounded once, NaNs to the bit: the
// widening to double makes a signalling NaN quiet (its payload kept), so its
// float must be quiet too. Stored values keep the file's bits.
TEST(CaseReader, FloatsOfStoredFloatsAreTheModulesDoublesRoundedOnce) {
  struct row {
    std::uint32_t stored;
    std::uint32_t single;
  };
  const row rows[] = {
      {0x7F800001u, 0x7FC00001u}, {0xFF800001u, 0xFFC00001u}, {0x7FBFFFFFu, 0x7FFFFFFFu}, {0x7FC00000u, 0x7FC00000u},
      {0x7F800000u, 0x7F800000u}, {0x80000001u, 0x80000001u}, {0x3F800000u, 0x3F800000u},
  };
  const qvr_details d = record(2, 4, 1, 1, 1);
  std::vector<unsigned char> scratch(scratch_bytes_for(nullptr));
  const conversion_plan plan{scratch.data(), nullptr, 8};
  for (const row& r : rows) {
    SCOPED_TRACE(r.stored);
    unsigned char bytes[4];
    store_le_u32(bytes, r.stored);
    memory_file f{std::string(reinterpret_cast<const char*>(bytes), 4)};
    const byte_source source = source_of(f);
    const auto bits_of = [&](sample_values values) {
      case_reader<float> reader(d, source, 0, -1, plan, values);
      float out = 0;
      reader.convert(0, 1, &out);
      std::uint32_t bits;
      std::memcpy(&bits, &out, sizeof bits);
      return bits;
    };
    EXPECT_EQ(bits_of(sample_values::physical), r.single);
    EXPECT_EQ(bits_of(sample_values::stored), r.stored);
    double module = 0;
    qvr_case_reader doubles(d, source, 0, -1, plan);
    doubles.convert(0, 1, &module);
    const auto rounded = static_cast<float>(module);
    std::uint32_t rounded_bits;
    std::memcpy(&rounded_bits, &rounded, sizeof rounded_bits);
    EXPECT_EQ(rounded_bits, r.single);
  }
}

TEST(CaseReader, VmsRunsSkipTheirFiller) {
  // Two channels of three 16-bit samples: each run is 6 bytes, then 506 of filler.
  qvr_details d = record(1, 2, 1, 2, 3);
  memory_file f{le16({1, 2, 3}) + std::string(506, '\x7F') + le16({-4, 5, -6}) + std::string(506, '\x7F')};
  outcome o = convert_every_way(d, f);
  EXPECT_EQ(o.values, (std::vector<double>{1, 2, 3, -4, 5, -6}));
  EXPECT_EQ(o.result.elements_read, 6);

  // A run of exactly 512 bytes has no filler.
  d = record(1, 4, 1, 2, 128);
  std::string block;
  for (int i = 0; i < 256; ++i) block += lef32({static_cast<float>(i)});
  f.bytes = block;
  o = convert_every_way(d, f);
  ASSERT_EQ(o.values.size(), 256u);
  EXPECT_EQ(o.values[127], 127.0);
  EXPECT_EQ(o.values[128], 128.0);
  EXPECT_EQ(o.values[255], 255.0);
}

TEST(CaseReader, BlocksCutShort) {
  struct row {
    const char* what;
    qvr_details d;
    std::string block;  // as far as the file goes
    std::int64_t read;
    std::vector<double> expected;
  };
  qvr_details scaled = record(2, -2, 1, 2, 2);
  scaled.chan_min[0] = 7;
  scaled.chan_max[0] = 7 + 65535;
  scaled.chan_min[1] = -3;
  scaled.chan_max[1] = -3 + 65535;
  const std::vector<row> rows = {
      {"16-bit, 2 of 4, half a third", record(2, 2, 1, 1, 4), le16({7, 8}) + "\x09", 2, {7, 8, 0, 0}},
      {"float, 1 of 2 and 3 bytes", record(2, 4, 1, 2, 1), lef32({1.5f}) + "\x01\x02\x03", 1, {1.5, 0}},
      {"scaled: unread samples are their channel's minimum", scaled, le16({1}), 1, {8, 7, -3, -3}},
      {"bitmap, 1 byte of 2", record(2, -1, 1, 1, 12), "\xFF", 1, {1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0}},
      {"nothing at all", record(2, 2, 1, 1, 3), "", 0, {0, 0, 0}},
      {"VMS, second run cut inside",
       record(1, 2, 1, 2, 3),
       le16({1, 2, 3}) + std::string(506, 'f') + le16({4}),
       4,
       {1, 2, 3, 4, 0, 0}},
      {"VMS, file ends in the first run's filler",
       record(1, 2, 1, 2, 3),
       le16({1, 2, 3}) + "ff",
       3,
       {1, 2, 3, 0, 0, 0}},
  };
  for (const row& c : rows) {
    SCOPED_TRACE(c.what);
    memory_file f{c.block};
    const outcome o = convert_every_way(c.d, f);
    EXPECT_EQ(o.result.elements_read, c.read);
    EXPECT_TRUE(o.result.short_read());
    EXPECT_EQ(o.values, c.expected);
    // What the file's size alone predicts is what the read gives.
    const case_read_result expected = expected_read(c.d, static_cast<std::int64_t>(c.block.size()));
    EXPECT_EQ(expected.elements_read, o.result.elements_read);
    EXPECT_EQ(expected.elements_wanted, o.result.elements_wanted);
  }
}

TEST(CaseReader, ABlockThatHoldsNothingToRead) {
  // No samples, or a code that is not a format: nothing wanted, zeros written.
  for (const qvr_details& d : {record(2, 2, 1, 0, 5), record(2, 2, 1, 3, 0), record(3, 2, 0, 3, 5),
                               record(2, 7, 1, 2, 2), record(1, 7, 1, 2, 2)}) {
    memory_file f{"abcdefgh"};
    const outcome o = convert(d, f, 0, plans()[0]);
    EXPECT_EQ(o.result.elements_wanted, 0);
    EXPECT_EQ(o.result.elements_read, 0);
    EXPECT_EQ(o.values, std::vector<double>(o.values.size(), 0.0));
    EXPECT_EQ(expected_read(d, 8).elements_wanted, 0);
  }
}

// Blocks large enough to be split into many ranges (threaded_from is
// 8 in these tests), read whole, cut at awkward places, or with a region
// that cannot be read: one sequential read stops at the first byte it
// cannot read, so every later sample is zero even where a thread could read
// it.
TEST(CaseReader, ThreadsGiveWhatOneSequentialReadGives) {
  struct kind {
    const char* what;
    qvr_details d;
  };
  qvr_details scaled = record(3, -2, 3, 5, 67);
  for (int c = 0; c < 5; ++c) {
    scaled.chan_min[c] = -c;
    scaled.chan_max[c] = c * 100.0 + 1;
  }
  const std::vector<kind> kinds = {
      {"8-bit", record(2, 1, 1, 3, 997)},     {"16-bit", record(3, 2, 2, 3, 331)},
      {"float", record(2, 4, 1, 7, 143)},     {"scaled", scaled},
      {"bitmap", record(3, -1, 3, 3, 701)},   {"VMS 16-bit", record(1, 2, 1, 9, 301)},
      {"VMS float", record(1, 4, 1, 4, 257)},
  };
  for (const kind& k : kinds) {
    SCOPED_TRACE(k.what);
    const std::int64_t wanted = stored_element_count(k.d);
    const std::int64_t size = element_size(k.d.format);
    const std::int64_t block_bytes = k.d.version == 1 ? vms_run_bytes(k.d) * k.d.nchan : wanted * size;
    memory_file whole;
    for (std::int64_t i = 0; i < block_bytes; ++i) whole.bytes += static_cast<char>((i * 37 + i / 7) & 0xFF);

    const outcome all = convert_every_way(k.d, whole);
    EXPECT_FALSE(all.result.short_read());
    EXPECT_EQ(all.result.elements_read, wanted);

    for (std::int64_t cut :
         {std::int64_t{0}, std::int64_t{1}, size * 8 + 1, block_bytes / 3, block_bytes / 2 + 5, block_bytes - 1}) {
      SCOPED_TRACE("cut at " + std::to_string(cut));
      memory_file f{whole.bytes.substr(0, static_cast<std::size_t>(cut))};
      const outcome o = convert_every_way(k.d, f);
      EXPECT_EQ(o.result.elements_read, expected_read(k.d, cut).elements_read);
      // Unreadable bytes from `cut` on, readable ones after them: the same
      // as the file ending at `cut`.
      memory_file damaged = whole;
      damaged.bad_begin = cut;
      damaged.bad_end = cut + size;
      const outcome d = convert_every_way(k.d, damaged);
      EXPECT_EQ(d.result.elements_read, o.result.elements_read);
      EXPECT_TRUE(same_bits(d.values, o.values));
      // Bytes the file held beyond what `available` allowed are not read.
      EXPECT_TRUE(same_bits(convert(k.d, whole, 0, plans()[1], cut).values, o.values));
      // Window after window, as a converter that streams a case reads it.
      for (std::int64_t window : {8, 200, 4096}) {
        const outcome w = convert_in_windows(k.d, damaged, window);
        EXPECT_EQ(w.result.elements_read, o.result.elements_read) << "windows of " << window;
        EXPECT_TRUE(same_bits(w.values, o.values)) << "windows of " << window;
      }
    }
  }
}
