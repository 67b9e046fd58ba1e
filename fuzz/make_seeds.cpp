// Writes the seed corpora of the fuzz targets from the test fixtures:
//   make_seeds DIR                ->  DIR/<target>/<seed>
// and the files of the regression corpus, one for each kind of damage:
//   make_seeds --regression DIR   ->  DIR/<target>/<kind>
// Seeds stay out of git; the regression corpus is kept in
// tests/fuzz_regression/corpus, with every finding beside it.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "matlab_io.h"
#include "qvr_fixture.h"

namespace {

namespace fs = std::filesystem;
using fixture::bytes;

// Missing parent directories are created first, because opening a stream does not make them. An
// existing file of the same name is replaced, so a second run refreshes the corpus. Binary mode
// keeps newline bytes as they are.
void write(const fs::path& dir, const std::string& name, const std::string& contents) {
  fs::create_directories(dir);
  std::ofstream(dir / name, std::ios::binary) << contents;
}

// Fills in a header without checking it, so callers can ask for impossible counts and formats. The
// fields not set here keep the fixture's defaults; callers that need another ndim or nrlzns set it
// on the result before encoding.
fixture::native_header native(std::int32_t version, std::int32_t format, std::int32_t nchan, std::int32_t length,
                              const std::string& comment) {
  fixture::native_header h;
  h.version = version;
  h.format = format;
  h.nchan = nchan;
  h.length = length;
  h.domain_name = "time";
  h.incr = 0.5f;
  h.start = -1.0f;
  h.comment = comment;
  // Above 64 channels one entry stands for the whole set: 65 channels give only "ch0" with the
  // range -1 to 1, and a count of 2147483647 costs no more. A negative count adds no entry.
  for (int c = 0; c < (nchan > 64 ? 1 : nchan); ++c) {
    h.names.push_back("ch" + std::to_string(c));
    h.mins.push_back(-1.0 - c);
    h.maxs.push_back(1.0 + c);
  }
  return h;
}

// A native case whose data bytes count up, so that decoded values differ.
bytes native_case(const fixture::native_header& h) {
  // Realisations multiply the sample count only in version 3, where 2 realisations of 2 channels
  // with 3 samples make 12 values. The cast comes first so that the whole product is formed in 64
  // bits.
  const long long n = static_cast<long long>(h.version == 3 ? h.nrlzns : 1) * h.nchan * h.length;
  const long long size = h.format < 0 ? -h.format : h.format;
  // Format -1 packs eight samples into a byte, rounded up: 3 channels of 5 samples are 15 bits and
  // take 2 bytes. For the other formats the absolute value is the bytes per sample, so -2 takes 2.
  const long long count = h.format == -1 ? (n + 7) / 8 : n * size;
  bytes b = fixture::encode(h);
  // The multiplier is odd, so the low eight bits run through all 256 values before one repeats:
  // 11, 48, 85 and so on.
  for (long long i = 0; i < count; ++i) b.u8(static_cast<std::uint8_t>(i * 37 + 11));
  return b;
}

// Unlike native, this names each channel whatever the count, and it sets no minima or maxima.
fixture::vms_header vms(std::int32_t format, std::int32_t nchan, std::int32_t length) {
  fixture::vms_header h;
  h.format = format;
  h.nchan = nchan;
  h.length = length;
  h.domain_name = "secs";
  h.comment = "written on VMS";
  for (int c = 0; c < nchan; ++c) h.names.push_back("vms" + std::to_string(c));
  return h;
}

// A VMS case: the block, then each channel's run padded to 512 bytes.
bytes vms_case(const fixture::vms_header& h) {
  bytes b = fixture::encode(h);
  const long long run = static_cast<long long>(h.format < 0 ? -h.format : h.format) * h.length;
  // Rounds up to whole blocks: a run of 20 bytes becomes 512 and gets 492 zeros, while a run of
  // exactly 512 gets none.
  const long long padded = (run + 511) / 512 * 512;
  for (int c = 0; c < h.nchan; ++c) {
    // The start value shifts with the channel, so neighbouring runs differ and a mix-up of
    // channels shows.
    for (long long i = 0; i < run; ++i) b.u8(static_cast<std::uint8_t>(i + c));
    b.fill(static_cast<std::size_t>(padded - run), '\0');
  }
  return b;
}

// Sound and damaged files share one list, so main gives both the same set of calls and runs.
std::vector<std::pair<std::string, bytes>> qvr_files() {
  std::vector<std::pair<std::string, bytes>> files;
  bytes two = native_case(native(2, 2, 2, 3, "run a"));
  two.append(native_case(native(2, 2, 1, 4, "run b")));
  files.emplace_back("two_cases", two);
  for (std::int32_t format : {1, 2, 4, -2, -1})
    files.emplace_back("format_" + std::to_string(format), native_case(native(2, format, 3, 5, "f")));
  fixture::native_header v3 = native(3, -2, 2, 3, "realisations");
  v3.ndim = 3;
  v3.nrlzns = 2;
  files.emplace_back("version_3", native_case(v3));
  files.emplace_back("ensemble", native_case(native(2, 1, 65, 1, "many")));
  files.emplace_back("vms_format_2", vms_case(vms(2, 2, 10)));
  files.emplace_back("vms_format_4", vms_case(vms(4, 1, 128)));
  files.emplace_back("vms_format_1", vms_case(vms(1, 1, 4)));
  // The layout changes in both directions within one file, from VMS to native and back, so a
  // reader has to tell the layouts apart at each case.
  bytes mixed = vms_case(vms(2, 3, 7));
  mixed.append(native_case(native(3, 4, 1, 2, "after vms")));
  mixed.append(vms_case(vms(4, 9, 1)));
  files.emplace_back("vms_and_native", mixed);
  const std::string whole = two.str();
  files.emplace_back("header_cut_short", bytes().raw(whole.substr(0, 30)));
  // The second case holds 4 samples of 2 bytes. Dropping 5 of those 8 bytes leaves its header
  // whole and ends the file in the middle of the second sample.
  files.emplace_back("data_cut_short", bytes().raw(whole.substr(0, whole.size() - 5)));
  bytes negative = native_case(native(2, 2, 1, 1, "ok"));
  // Only the header is encoded, as a count of -1 has no data to follow. The sound case before it
  // puts the damage at the second case.
  negative.append(fixture::encode(native(2, 2, -1, 3, "negative")));
  files.emplace_back("negative_nchan", negative);
  bytes bad_version = native_case(native(2, 2, 1, 1, "ok"));
  bad_version.i32(7).fill(28, '\0');
  files.emplace_back("bad_version", bad_version);
  return files;
}

// The prefix of the whole-call target: call form and outputs, then the case.
std::string call_prefix(std::uint8_t form, std::uint8_t nlhs, std::int8_t case_number) {
  // The form takes the low three bits, so it must be 0 to 7, and nlhs sits above it:
  // call_prefix(3, 6, 1) gives 3 | 48 = 0x33, then 0x01. The braces make a string of exactly two
  // characters, so a case number of 0 is kept as a byte.
  return std::string{static_cast<char>(form | nlhs << 3), static_cast<char>(case_number)};
}

// savemat writes only to a stream, so the variables pass through a temporary file that disappears
// when closed. They are a real, a complex, an empty and a text matrix, in that order.
std::string mat_variables() {
  std::FILE* f = std::tmpfile();
  const double real[6] = {1, 2, 3, 4, 5, 6};
  const double imag[6] = {-1, -2, -3, -4, -5, -6};
  savemat(f, 0, "x", 2, 3, 0, real, nullptr);
  savemat(f, 0, "zz", 2, 1, 1, real, imag);
  savemat(f, 0, "empty", 0, 4, 0, real, nullptr);
  const double text[2] = {72, 105};
  savemat(f, 1, "greeting", 1, 2, 0, text, nullptr);
  std::string out;
  // C requires a repositioning between writing and reading the same stream; this one also goes
  // back to the first variable.
  std::rewind(f);
  // An int keeps EOF distinct from a data byte of 0xFF, which doubles often contain.
  int c;
  while ((c = std::fgetc(f)) != EOF) out.push_back(static_cast<char>(c));
  std::fclose(f);
  return out;
}

// A MAT level-4 variable as stored, from its words (host byte order).
std::string mat_variable(std::int32_t rows, std::int32_t cols, std::int32_t imagf, std::int32_t namlen,
                         const std::string& name, std::size_t doubles) {
  // Neither namlen is compared with the name nor doubles with rows * cols; callers build their
  // damaged variables from exactly such mismatches. The five words form the 20-byte header.
  std::string b;
  for (std::int32_t w : {0, rows, cols, imagf, namlen}) b.append(reinterpret_cast<const char*>(&w), sizeof w);
  b += name;
  for (std::size_t i = 0; i < doubles; ++i) {
    const double d = 0.5 + static_cast<double>(i);
    b.append(reinterpret_cast<const char*>(&d), sizeof d);
  }
  return b;
}

// The regression corpus: one small file for each kind of damaged input.
void write_regression(const fs::path& root) {
  constexpr std::int32_t int_max = 2147483647;
  const bytes good = native_case(native(2, 2, 1, 2, "ok"));
  // Works on a copy, because append changes its object and good is used again. This puts the
  // damage behind a sound case; rows that append good put it in front.
  const auto with_good = [&](const bytes& b) { return bytes(good).append(b); };
  struct qvr_row {
    const char* name;
    bytes file;
    std::string prefix;
  };
  const std::string index_q = call_prefix(2, 1, 0), index_v = call_prefix(1, 2, 0);
  const std::string recall_1 = call_prefix(3, 6, 1), recall_2 = call_prefix(4, 6, 2);
  bytes vms_runs = fixture::encode(vms(2, 2, 10));
  // The first channel is complete, 20 bytes and 492 of padding, but the second stops after 4 of
  // its 20 bytes.
  vms_runs.fill(20, '\1').fill(492, '\0').fill(4, '\2');
  // 64 channels of 2147483647 samples in as many realisations come to about 2^68 samples, beyond
  // 64 bits, though each count fits its own word.
  fixture::native_header v3 = native(3, 2, 64, int_max, "v3");
  v3.nrlzns = int_max;
  fixture::native_header negative_nrlzns = native(3, 2, 1, 2, "neg");
  negative_nrlzns.nrlzns = -1;
  // Rows with huge counts use encode, since native_case would write all the data the header
  // promises. 64 channels of 2^26 samples make 2^32, which wraps to 0 in 32 bits. 2147483647
  // squared is just under 2^62 and fits a signed 64-bit integer, but at 4 bytes a sample the size
  // does not. The last four rows differ only in their prefix.
  const std::vector<qvr_row> rows = {
      {"header_cut_short", with_good(bytes().raw(fixture::encode(native(2, 2, 1, 2, "cut")).str().substr(0, 30))),
       index_q},
      {"data_cut_short", bytes().raw(native_case(native(2, 4, 2, 50, "short")).str().substr(0, 200)), recall_1},
      {"negative_nchan", with_good(fixture::encode(native(2, 2, -1, 2, "neg"))), index_v},
      {"negative_nrlzns", with_good(fixture::encode(negative_nrlzns)), recall_2},
      {"huge_length", fixture::encode(native(2, 2, 1, int_max, "huge")).fill(16, '\3'), recall_1},
      {"samples_overflow_32_bits", fixture::encode(native(2, 1, 64, 1 << 26, "wrap")).append(good), recall_1},
      {"bytes_overflow_64_bits", fixture::encode(native(2, 4, int_max, int_max, "big")).append(good), recall_1},
      {"samples_overflow_64_bits", fixture::encode(v3).append(good), recall_1},
      {"bad_version", with_good(bytes().i32(7).fill(28, '\0')), index_v},
      {"format_3", fixture::encode(native(2, 3, 1, 2, "f3")).append(good), recall_2},
      {"vms_format_1", with_good(vms_case(vms(1, 1, 4))), index_v},
      {"vms_format_bitmap", vms_case(vms(-1, 1, 4)).append(good), recall_2},
      {"vms_bad_channel_count", with_good(bytes().i32(1).i32(10).fill(504, '\0')), index_q},
      {"vms_run_cut_short", vms_runs, recall_1},
      {"domain_name_too_long", with_good(bytes().i32(2).i32(1).i32(2).i32(2).counted(std::string(64, 'd'))), index_v},
      {"comment_too_long", with_good(fixture::encode(native(2, 2, 1, 2, std::string(512, 'c')))), index_q},
      {"ensemble", native_case(native(2, -2, 100, 3, "ensemble")), call_prefix(3, 5, 1)},
      {"bad_option", good, call_prefix(7, 1, 3)},
      {"three_inputs", good, call_prefix(6, 1, 1)},
      {"case_zero", good, call_prefix(5, 1, 0)},
      {"seven_outputs", good, call_prefix(3, 7, 1)},
  };
  for (const qvr_row& r : rows) {
    write(root / "call_v05_05", r.name, r.prefix + r.file.str());
    // The rows about the call's arguments hold a sound file.
    if (r.file.str() != good.str()) {
      // These two directories get the file without the two prefix bytes.
      write(root / "read_details", r.name, r.file.str());
      write(root / "indexed", r.name, r.file.str());
    }
  }
  // The older release sees the same files; version 3 is a bad version there.
  write(root / "call_v05_04", "version_3", index_v + native_case(native(3, 2, 1, 2, "v3")).str());

  // qvr2mat: byte 0 chooses the run (fuzz_qvr2mat.cpp), the rest is the file.
  fixture::native_header too_many_columns = native(3, 1, 65536, 1, "columns");
  // 65536 channels times 32768 realisations is 2^31, one more than a signed 32-bit integer holds.
  too_many_columns.nrlzns = 32768;
  bytes two_cases = native_case(native(2, 2, 2, 3, "a"));
  two_cases.append(native_case(native(2, 4, 1, 2, "b")));
  const struct {
    const char* name;
    std::uint8_t run;
    bytes file;
  } runs[] = {
      {"huge_length_one_file", 0x00, fixture::encode(native(2, 2, 1, int_max, "huge")).fill(16, '\3')},
      {"huge_length_split", 0x01, fixture::encode(native(2, 1, 1, int_max, "huge")).fill(16, '\3')},
      {"huge_length_stdout", 0x02, fixture::encode(native(2, -1, 3, int_max, "huge")).fill(16, '\3')},
      {"vms_refusal", 0x00, with_good(vms_case(vms(1, 1, 4))).append(good)},
      {"case_before_a_vms_refusal", 0x10, with_good(vms_case(vms(-2, 1, 4)))},
      {"cases_past_a_rejected_header", 0x20, with_good(bytes().i32(7).fill(28, '\0'))},
      {"too_many_columns", 0x00, fixture::encode(too_many_columns).fill(8, '\1')},
      {"ensemble_listed_verbose", 0x07, native_case(native(2, -2, 100, 3, "ensemble"))},
      {"existing_output", 0x80, good},
      {"existing_output_forced_split", 0x41, two_cases},
      {"v05_04_version_3", 0x08, native_case(native(3, 2, 1, 2, "v3"))},
      {"empty_file", 0x00, bytes()},
      {"data_cut_short_split", 0x01, bytes().raw(native_case(native(2, 4, 2, 50, "short")).str().substr(0, 200))},
      {"every_case_number", 0x32, two_cases},
  };
  // The count-and-character constructor keeps a run byte of 0x00, which a zero-terminated string
  // would lose.
  for (const auto& r : runs) write(root / "qvr2mat", r.name, std::string(1, static_cast<char>(r.run)) + r.file.str());

  // The explicit length keeps the terminator as the second byte, matching the name length of 2
  // used below.
  const std::string name_ok("v\0", 2);
  // Each header disagrees with its bytes or its limits. A complex 2 x 1 needs 4 doubles and gets
  // 3, so the cut falls after the first imaginary value; 100000 x 100000 claims 80000000000 bytes
  // and 16 follow. The last stream holds one complete variable, then 7 of the 20 bytes of another
  // header.
  const struct {
    const char* name;
    std::string stream;
  } mats[] = {
      {"name_length_0", mat_variable(1, 1, 0, 0, name_ok, 1)},
      {"name_length_negative", mat_variable(1, 1, 0, -1, name_ok, 1)},
      {"name_over_capacity", mat_variable(1, 1, 0, 40, std::string(39, 'n') + '\0', 1)},
      {"name_without_terminator", mat_variable(1, 1, 0, 3, "abc", 1)},
      {"rows_negative", mat_variable(-1, 3, 0, 2, name_ok, 0)},
      {"size_overflows_64_bits", mat_variable(int_max, int_max, 1, 2, name_ok, 0)},
      {"size_beyond_memory", mat_variable(100000, 100000, 0, 2, name_ok, 2)},
      {"cut_in_name", mat_variable(1, 1, 0, 6, "ab", 0)},
      {"cut_in_imaginary_part", mat_variable(2, 1, 1, 2, name_ok, 3)},
      {"complex_then_cut_header", mat_variable(1, 2, 1, 2, name_ok, 4) + std::string(7, '\0')},
  };
  for (const auto& m : mats) write(root / "loadmat", m.name, std::string(1, '\x20') + m.stream);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--regression") {
    write_regression(argv[2]);
    return 0;
  }
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_seeds DIR | make_seeds --regression DIR\n");
    return 2;
  }
  const fs::path root = argv[1];

  const auto files = qvr_files();
  // The 16 files under five prefixes make 80 seeds for each of the two targets.
  for (const char* target : {"call_v05_05", "call_v05_04"}) {
    for (const auto& [name, file] : files) {
      const std::string& b = file.str();
      write(root / target, name + "_index", call_prefix(0, 2, 0) + b);
      write(root / target, name + "_verbose", call_prefix(1, 1, 0) + b);
      write(root / target, name + "_quiet", call_prefix(2, 2, 0) + b);
      write(root / target, name + "_recall_1", call_prefix(3, 6, 1) + b);
      write(root / target, name + "_recall_2", call_prefix(4, 5, 2) + b);
    }
  }

  // qvr2mat: one file, --split, standard output, the listings, a selection,
  // outputs there already.
  for (const auto& [name, file] : files) {
    write(root / "indexed", name, file.str());
    // The suffix is the run byte in decimal, so 0x80 gives "_run_128".
    for (const std::uint8_t run : {0x00, 0x01, 0x02, 0x03, 0x07, 0x0b, 0x10, 0x21, 0x40, 0x80})
      write(root / "qvr2mat", name + "_run_" + std::to_string(run),
            std::string(1, static_cast<char>(run)) + file.str());
  }

  // Headers alone, back to back, for the header reader.
  bytes headers;
  // With no samples in between, each header starts where the one before it ends.
  for (const auto& h : {native(2, 2, 2, 3, "a"), native(3, 4, 1, 9, "b"), native(2, -1, 65, 1, "c")})
    headers.append(fixture::encode(h));
  headers.append(fixture::encode(vms(2, 3, 100)));
  write(root / "read_details", "native_and_vms", headers.str());
  write(root / "read_details", "vms_9_channels", fixture::encode(vms(4, 9, 1)).str());
  write(root / "read_details", "cut_short", headers.str().substr(0, 50));

  const std::string mat = mat_variables();
  write(root / "loadmat", "variables", std::string(1, '\x20') + mat);
  // Same stream as the seed above; only the top bit of the first byte differs.
  write(root / "loadmat", "variables_header_only", std::string(1, '\xa0') + mat);
  write(root / "loadmat", "small_name_buffer", std::string(1, '\x02') + mat);
  return 0;
}
