// The indexed reader over every kind of source: for each fixture, memory,
// a descriptor and a front end's callbacks give the index and the values
// that the module's own path (a stdio stream walked case by case, each case
// read whole) gives; windows of channels and realisations agree with the
// whole case; and what cannot be read is told, not guessed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "case_data.h"
#include "case_sizes.h"
#include "indexed_file.h"
#include "qvr_fixture.h"
#include "readable_file.h"
#include "stream_walk.h"

namespace {

using fixture::bytes;

bytes u16_samples(const std::vector<std::uint16_t>& v) {
  bytes b;
  for (std::uint16_t x : v) b.u16(x);
  return b;
}

bytes u8_samples(const std::vector<std::uint8_t>& v) {
  bytes b;
  for (std::uint8_t x : v) b.u8(x);
  return b;
}

std::vector<std::int16_t> counting(std::size_t n, std::int16_t from) {
  std::vector<std::int16_t> v;
  for (std::size_t k = 0; k < n; ++k) v.push_back(static_cast<std::int16_t>(from + static_cast<int>(k) * 3));
  return v;
}

fixture::native_header native(std::int32_t version, std::int32_t nchan, std::int32_t length, std::int32_t format,
                              const std::string& comment) {
  fixture::native_header h;
  h.version = version;
  h.ndim = version == 3 ? 3 : 2;
  h.nchan = nchan;
  h.length = length;
  h.format = format;
  h.comment = comment;
  h.domain_name = "time";
  h.incr = 0.25f;
  h.start = -1.5f;
  for (std::int32_t c = 0; c < stored_channel_count(nchan); ++c) {
    h.names.push_back("ch" + std::to_string(c + 1));
    h.mins.push_back(-1.0 - c);
    h.maxs.push_back(2.0 + c);
  }
  return h;
}

struct named_file {
  const char* name;
  bytes file;
};

// Files of every layout, and files that end in each way a file ends.
std::vector<named_file> fixtures() {
  std::vector<named_file> files;
  {
    bytes f;
    f.append(fixture::native_case(native(2, 3, 5, 2, "int16"), fixture::i16_samples(counting(15, -20))));
    bytes i8;
    for (int k = 0; k < 12; ++k) i8.i8(static_cast<std::int8_t>(k * 21 - 128));
    f.append(fixture::native_case(native(2, 2, 6, 1, "int8"), i8));
    f.append(fixture::native_case(native(2, 2, 3, 4, "float32"),
                                  fixture::f32_samples({1.5f, -0.0f, 1e30f, -7.25f, 3.0f, NAN})));
    f.append(fixture::native_case(native(2, 2, 4, -2, "scaled"), u16_samples({0, 65535, 32768, 1, 7, 65534, 2, 3})));
    f.append(fixture::native_case(native(2, 3, 7, -1, "bits"), u8_samples({0xA5, 0x3C, 0xFF})));
    fixture::native_header v3 = native(3, 2, 4, 2, "realisations");
    v3.nrlzns = 3;
    f.append(fixture::native_case(v3, fixture::i16_samples(counting(24, 100))));
    files.push_back({"every native format", f});
  }
  {
    fixture::vms_header v;
    v.nchan = 2;
    v.length = 300;
    v.format = 2;
    v.names = {"left", "right"};
    v.comment = "vms run";
    v.domain_name = "time";
    bytes f = fixture::encode(v);
    f.append(fixture::vms_run(fixture::i16_samples(counting(300, 1))));
    f.append(fixture::vms_run(fixture::i16_samples(counting(300, -900))));
    fixture::vms_header w = v;
    w.format = 4;
    w.length = 3;
    w.comment = "vms floats";
    f.append(fixture::encode(w));
    f.append(fixture::vms_run(fixture::f32_samples({1, 2, 3}), '\x7f'));
    f.append(fixture::vms_run(fixture::f32_samples({4, 5, 6})));
    files.push_back({"VMS", f});
  }
  files.push_back({"an ensemble of 70 channels",
                   fixture::native_case(native(2, 70, 3, 2, "ensemble"), fixture::i16_samples(counting(210, 5)))});
  {
    bytes f = fixture::native_case(native(2, 1, 4, 2, "whole"), fixture::i16_samples({1, 2, 3, 4}));
    f.append(fixture::encode(native(2, 2, 100, 2, "cut"))).append(fixture::i16_samples(counting(61, 9)));
    files.push_back({"a block cut short", f});
  }
  {
    bytes f = fixture::native_case(native(2, 1, 2, 4, "sound"), fixture::f32_samples({8, 9}));
    f.i32(7).fill(40, '\x01');
    files.push_back({"a later header refused", f});
  }
  {
    bytes f = fixture::native_case(native(2, 1, 2, 2, "before"), fixture::i16_samples({5, 6}));
    fixture::vms_header v;
    v.length = 10;
    v.format = 1;
    v.comment = "bytes";
    f.append(fixture::encode(v)).fill(512, '\0');
    files.push_back({"a VMS format not carried", f});
  }
  return files;
}

// What the module's path gives: every case's record, and its values read
// whole (none for the case the walk cannot pass).
struct module_case {
  qvr_details record;
  std::vector<double> values;
  case_read_result read;
};

std::vector<module_case> module_path(const std::string& path) {
  std::vector<module_case> cases;
  const opened_file opened = open_readable(path.c_str());
  EXPECT_NE(opened.stream, nullptr);
  std::FILE* stream = opened.stream;
  stream_walk walk(stream, qvr_release::v05_05);
  qvr_case_cursor& cursor = walk.cursor();
  std::vector<unsigned char> scratch(conversion_chunk_bytes);
  const conversion_plan plan{scratch.data(), nullptr, default_threaded_from};
  for (;;) {
    const case_step step = cursor.next();
    if (step != case_step::ready && step != case_step::vms_format_not_carried) break;
    module_case c{cursor.record(), {}, {0, 0}};
    if (step == case_step::ready) {
      c.values.assign(static_cast<std::size_t>(sample_count(c.record)), -99.0);
      c.read = read_qvr_case(c.record, cursor.block(), cursor.block_offset(), -1, c.values.data(), plan);
    }
    cases.push_back(c);
    if (step == case_step::vms_format_not_carried) break;
  }
  std::fclose(stream);
  return cases;
}

// A source a front end fills in, over bytes of its own, counting its reads.
struct callback_bytes {
  std::string data;
  int reads = 0;
};

source_read read_callback(void* context, std::int64_t offset, unsigned char* into, std::int64_t n) {
  auto& c = *static_cast<callback_bytes*>(context);
  ++c.reads;
  const auto size = static_cast<std::int64_t>(c.data.size());
  if (offset >= size) return {0, 0};
  const std::int64_t got = n < size - offset ? n : size - offset;
  std::memcpy(into, c.data.data() + offset, static_cast<std::size_t>(got));
  return {got, 0};
}

std::int64_t callback_size(void* context) {
  return static_cast<std::int64_t>(static_cast<callback_bytes*>(context)->data.size());
}

struct source_kind {
  const char* name;
  std::function<void(const named_file&, const std::string& path, const std::function<void(const byte_source&)>&)> open;
};

std::vector<source_kind> source_kinds() {
  return {
      {"memory",
       [](const named_file& f, const std::string&, const std::function<void(const byte_source&)>& use) {
         memory_source_state state{reinterpret_cast<const unsigned char*>(f.file.str().data()),
                                   static_cast<std::int64_t>(f.file.size())};
         use(memory_source(state));
       }},
      {"descriptor",
       [](const named_file&, const std::string& path, const std::function<void(const byte_source&)>& use) {
         const opened_input input = open_input(path.c_str());
         ASSERT_GE(input.descriptor, 0);
         descriptor_source_state state{input.descriptor, input.size_known, 0};
         use(descriptor_source(state));
         close_input(input.descriptor);
       }},
      {"callbacks",
       [](const named_file& f, const std::string&, const std::function<void(const byte_source&)>& use) {
         callback_bytes c{f.file.str()};
         use({&read_callback, &callback_size, nullptr, &c, false, true});
         EXPECT_GT(c.reads, 0);
       }},
  };
}

bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

std::vector<std::int64_t> all_of(std::int32_t n) {
  std::vector<std::int64_t> v;
  for (std::int64_t k = 0; k < n; ++k) v.push_back(k);
  return v;
}

std::vector<double> read_window(const indexed_file& index, const byte_source& source, std::size_t k, std::int64_t start,
                                std::int64_t stop, const std::vector<std::int64_t>& channels,
                                const std::vector<std::int64_t>* realisations, window_result& result) {
  const std::size_t r =
      realisations != nullptr ? realisations->size() : static_cast<std::size_t>(index.shape(k).nrlzns);
  std::vector<double> out(static_cast<std::size_t>(stop - start) * channels.size() * r, -77.0);
  std::vector<unsigned char> scratch(conversion_chunk_bytes);
  const conversion_plan plan{scratch.data(), nullptr, default_threaded_from};
  const window_request request{start,
                               stop,
                               channels.data(),
                               channels.size(),
                               realisations == nullptr,
                               realisations != nullptr ? realisations->data() : nullptr,
                               r,
                               value_kind::float64,
                               out.data()};
  result = index.read(source, k, request, plan);
  return out;
}

}  // namespace

TEST(IndexedFile, EverySourceGivesTheModulesIndexAndValues) {
  for (const named_file& f : fixtures()) {
    fixture::temp_file file(f.file);
    const std::vector<module_case> expected = module_path(file.path());
    ASSERT_FALSE(expected.empty()) << f.name;
    for (const source_kind& kind : source_kinds()) {
      SCOPED_TRACE(std::string(f.name) + ", " + kind.name);
      kind.open(f, file.path(), [&](const byte_source& source) {
        indexed_file index;
        const fault_report fault = index.open(source, qvr_release::v05_05);
        ASSERT_EQ(fault.fault, input_fault::none);
        ASSERT_EQ(index.size(), expected.size());
        for (std::size_t k = 0; k < expected.size(); ++k) {
          SCOPED_TRACE("case " + std::to_string(k + 1));
          qvr_details d;
          index.fill(k, d);
          const qvr_details& m = expected[k].record;
          EXPECT_EQ(d.version, m.version);
          EXPECT_EQ(d.nrlzns, m.nrlzns);
          EXPECT_EQ(d.nchan, m.nchan);
          EXPECT_EQ(d.length, m.length);
          EXPECT_EQ(d.format, m.format);
          EXPECT_STREQ(d.comment, m.comment);
          EXPECT_STREQ(d.domain_name, m.domain_name);
          for (std::int32_t c = 0; c < stored_channel_count(m.nchan); ++c) {
            EXPECT_STREQ(d.chan_name[c], m.chan_name[c]);
            EXPECT_EQ(std::memcmp(&d.chan_min[c], &m.chan_min[c], sizeof(double)), 0);
          }
          if (index.not_carried(k) != nullptr) continue;
          window_result result{};
          const std::vector<double> values =
              read_window(index, source, k, 0, d.length, all_of(d.nchan), nullptr, result);
          EXPECT_EQ(result.refusal, recall_refusal::none);
          EXPECT_TRUE(same_bits(values, expected[k].values));
          EXPECT_EQ(result.read.elements_read, expected[k].read.elements_read);
          EXPECT_EQ(result.read.elements_wanted, expected[k].read.elements_wanted);
        }
      });
    }
  }
}

// Windows of some channels and realisations, in any order, are the whole
// case's values at those places; a read asks the source for no more than
// the window's bytes.
TEST(IndexedFile, WindowsOfChannelsAndRealisations) {
  fixture::native_header h = native(3, 3, 10, 2, "w");
  h.nrlzns = 4;
  std::vector<std::int16_t> v = counting(120, -50);
  callback_bytes c{fixture::native_case(h, fixture::i16_samples(v)).str()};
  const byte_source source{&read_callback, &callback_size, nullptr, &c, false, true};
  indexed_file index;
  ASSERT_EQ(index.open(source, qvr_release::v05_05).fault, input_fault::none);
  const int reads_for_index = c.reads;
  const std::vector<std::int64_t> channels{2, 0};
  const std::vector<std::int64_t> realisations{3, 1};
  window_result result{};
  const std::vector<double> got = read_window(index, source, 0, 4, 7, channels, &realisations, result);
  std::vector<double> want;
  for (std::int64_t r : realisations)
    for (std::int64_t ch : channels)
      for (std::int64_t s = 4; s < 7; ++s) want.push_back(v[static_cast<std::size_t>((r * 3 + ch) * 10 + s)]);
  EXPECT_EQ(got, want);
  EXPECT_EQ(result.values, 12);
  EXPECT_EQ(c.reads - reads_for_index, 4);  // one run of 3 samples each

  // A window of nothing reads nothing, whatever the case claims.
  const int before = c.reads;
  read_window(index, source, 0, 5, 5, channels, nullptr, result);
  EXPECT_EQ(result.values, 0);
  EXPECT_EQ(c.reads, before);
}

// Whole columns that follow on in the block are one stretch of it, read at
// once: a case of many short columns costs a read of each window, not of
// each column. Columns out of order are read each on its own.
TEST(IndexedFile, ColumnsThatFollowOnReadAsOne) {
  fixture::native_header h = native(3, 64, 5, 2, "short columns");
  h.nrlzns = 3;
  const std::vector<std::int16_t> v = counting(960, -400);
  callback_bytes c{fixture::native_case(h, fixture::i16_samples(v)).str()};
  const byte_source source{&read_callback, &callback_size, nullptr, &c, false, true};
  indexed_file index;
  ASSERT_EQ(index.open(source, qvr_release::v05_05).fault, input_fault::none);
  const std::vector<std::int64_t> upper{61, 62, 63};
  const std::vector<std::int64_t> later{1, 2};
  const std::vector<std::int64_t> backwards{5, 4};
  const std::vector<std::int64_t> second{1};
  const struct {
    const char* what;
    std::vector<std::int64_t> channels;
    const std::vector<std::int64_t>* realisations;
    int reads;
    std::size_t first_value;  // of v
  } rows[] = {
      {"every column", all_of(64), nullptr, 1, 0},
      {"the last channels of two realisations", upper, &later, 2, 320 + 305},
      {"channels backwards", backwards, &second, 2, 320 + 25},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    const int before = c.reads;
    window_result result{};
    const std::vector<double> got = read_window(index, source, 0, 0, 5, r.channels, r.realisations, result);
    EXPECT_EQ(c.reads - before, r.reads);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got[0], v[r.first_value]);
    const std::size_t realisations = r.realisations != nullptr ? r.realisations->size() : 3;
    EXPECT_EQ(got.size(), 5 * r.channels.size() * realisations);
  }
}

// The values a case lacks are known from the headers and the size alone;
// the values read from a cut block say so, and a case whose array holds
// values but whose block the file holds none of is no data, while a case
// of no values reads as empty.
TEST(IndexedFile, MissingValuesAndCasesWithoutData) {
  struct in_memory {
    std::string data;
    memory_source_state state;
    byte_source source;
    indexed_file index;
    explicit in_memory(const bytes& b)
        : data(b.str()),
          state{reinterpret_cast<const unsigned char*>(data.data()), static_cast<std::int64_t>(data.size())},
          source(memory_source(state)) {
      EXPECT_EQ(index.open(source, qvr_release::v05_05).fault, input_fault::none);
    }
  };
  bytes f = fixture::native_case(native(2, 1, 0, 2, "empty"), bytes());
  // 2 channels of 5 samples, of which the file holds 7.
  f.append(fixture::encode(native(2, 2, 5, 2, "cut"))).append(fixture::i16_samples({1, 2, 3, 4, 5, 6, 7}));
  in_memory cut(f);
  ASSERT_EQ(cut.index.size(), 2u);
  window_result result{};
  EXPECT_TRUE(read_window(cut.index, cut.source, 0, 0, 0, all_of(1), nullptr, result).empty());
  EXPECT_EQ(result.refusal, recall_refusal::none);
  EXPECT_EQ(cut.index.missing_values(0), 0);
  EXPECT_EQ(cut.index.missing_values(1), 3);
  EXPECT_EQ(read_window(cut.index, cut.source, 1, 0, 5, all_of(2), nullptr, result),
            (std::vector<double>{1, 2, 3, 4, 5, 6, 7, 0, 0, 0}));
  EXPECT_EQ(result.zero_values, 3);
  EXPECT_EQ(read_window(cut.index, cut.source, 1, 0, 2, all_of(2), nullptr, result), (std::vector<double>{1, 2, 6, 7}));
  EXPECT_EQ(result.zero_values, 0);

  in_memory none(fixture::encode(native(2, 1, 4, 2, "none")));
  EXPECT_EQ(none.index.missing_values(0), 4);
  read_window(none.index, none.source, 0, 0, 4, all_of(1), nullptr, result);
  EXPECT_EQ(result.refusal, recall_refusal::reading_data);

  // A plain matrix of no realisation: the module's array has its length by
  // its channels, and nothing can fill it.
  fixture::native_header h = native(3, 2, 3, 2, "no realisation");
  h.ndim = 2;
  h.nrlzns = 0;
  in_memory matrix(fixture::encode(h));
  read_window(matrix.index, matrix.source, 0, 0, 3, all_of(2), nullptr, result);
  EXPECT_EQ(result.refusal, recall_refusal::reading_data);
}

// What is not a QVR file, or cannot be read, is a fault of the table, in
// its words.
TEST(IndexedFile, FaultsOfTheTable) {
  const struct {
    const char* what;
    std::string bytes;
    bool seekable;
    std::string text;
  } rows[] = {
      {"empty", "", true, "not a QVR file: it is empty"},
      {"three bytes", std::string("\x02\x00\x00", 3), true, "not a QVR file: its 3 bytes are too few for a header"},
      {"a picture", "\x89PNG\r\n\x1a\n" + std::string(40, '\0'), true,
       "not a QVR file: its first header is refused (Warning: Bad QVR version number)"},
      {"a header cut in the middle", std::string("\x02\0\0\0\x01\0\0\0", 8), true,
       "not a QVR file: its first header is refused (Warning: QVR header cut short)"},
      {"a pipe", "", false, "not read: it reads forward only (a pipe?), and its cases are read at their offsets"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    memory_source_state state{reinterpret_cast<const unsigned char*>(r.bytes.data()),
                              static_cast<std::int64_t>(r.bytes.size())};
    byte_source source = memory_source(state);
    source.seekable = r.seekable;
    indexed_file index;
    EXPECT_EQ(fault_text(index.open(source, qvr_release::v05_05)), r.text);
  }

  bytes later = fixture::native_case(native(2, 1, 1, 2, "a"), fixture::i16_samples({1}));
  later.append(fixture::native_case(native(2, 1, 1, 2, "b"), fixture::i16_samples({2}))).i32(2).i32(1);
  memory_source_state state{reinterpret_cast<const unsigned char*>(later.str().data()),
                            static_cast<std::int64_t>(later.size())};
  indexed_file index;
  EXPECT_EQ(index.open(memory_source(state), qvr_release::v05_05).fault, input_fault::none);
  EXPECT_EQ(index.size(), 2u);
  EXPECT_EQ(fault_text(index.end()),
            "the headers end here (Warning: QVR header cut short): nothing after case 2 is read");
}

// What is not a regular file is refused at once, without waiting for a
// writer that never comes; a missing file and a folder with the system's
// reason.
TEST(IndexedFile, OpeningRefusesWhatIsNotARegularFile) {
  const std::string dir = ::testing::TempDir() + "open_refusals_" + std::to_string(getpid());
  ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
  const std::string fifo = dir + "/f.qvr";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const struct {
    std::string path;
    input_fault fault;
    std::string text;
  } rows[] = {
      {fifo, input_fault::not_regular, "not read: it is not a regular file (a FIFO, a device or a socket)"},
      {"/dev/zero", input_fault::not_regular, "not read: it is not a regular file (a FIFO, a device or a socket)"},
      {dir, input_fault::folder, "cannot be opened: Is a directory"},
      {dir + "/missing.qvr", input_fault::cannot_open, "cannot be opened: No such file or directory"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.path);
    const opened_input input = open_input(r.path.c_str());
    EXPECT_EQ(input.descriptor, -1);
    EXPECT_EQ(input.fault, r.fault);
    EXPECT_EQ(fault_text(fault_of(input)), r.text);
  }
  unlink(fifo.c_str());
  rmdir(dir.c_str());
}

// A pipe (as a shell's | gives one, named /dev/stdin) is refused by the
// front ends that read cases at their offsets, and read forward, to its
// end, by the module's opening; a named FIFO no one writes to is refused
// by both at once.
TEST(IndexedFile, APipeIsReadForwardByTheModuleAlone) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  const std::string sent = "QVR bytes through a pipe";
  ASSERT_EQ(write(ends[1], sent.data(), sent.size()), static_cast<ssize_t>(sent.size()));
  close(ends[1]);
  const std::string name = "/proc/self/fd/" + std::to_string(ends[0]);

  const opened_input refused = open_input(name.c_str());
  EXPECT_EQ(refused.descriptor, -1);
  EXPECT_EQ(refused.fault, input_fault::not_regular);

  const opened_file module = open_readable(name.c_str());
  ASSERT_NE(module.stream, nullptr);
  EXPECT_FALSE(module.size_known);
  char got[64] = {};
  EXPECT_EQ(std::fread(got, 1, sizeof got, module.stream), sent.size());
  EXPECT_EQ(std::string(got, sent.size()), sent);
  EXPECT_NE(std::feof(module.stream), 0);
  std::fclose(module.stream);
  close(ends[0]);

  const std::string fifo = ::testing::TempDir() + "module_fifo_" + std::to_string(getpid()) + ".qvr";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const opened_file named = open_readable(fifo.c_str());
  EXPECT_EQ(named.stream, nullptr);
  EXPECT_EQ(named.fault, input_fault::not_regular);
  unlink(fifo.c_str());
}

// A file the system counts as 0 bytes that holds some (as /proc's do) has
// no known size, and is read for what it holds.
TEST(IndexedFile, SizeOfNoneThatHoldsBytes) {
  const opened_input input = open_input("/proc/version");
  ASSERT_GE(input.descriptor, 0);
  EXPECT_FALSE(input.size_known);
  descriptor_source_state state{input.descriptor, input.size_known, 0};
  EXPECT_EQ(source_size(descriptor_source(state)), -1);
  close_input(input.descriptor);
}
