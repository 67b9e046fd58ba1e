// Damaged and hostile input, and every error a call can end in: one table,
// one row per kind. A row holds the bytes of the file and the call in, and
// what the user sees out (the error raised, the module's standard output,
// the console, and the outputs that are assigned). Three tests walk every
// row: BadInput checks what the user sees (bad_input_test.cpp), Resources
// that a call ending in an error leaves nothing behind (resource_test.cpp)
// and EntryPoint the error each call ends in (entry_point_test.cpp).
// docs/bad-input.md lists the rows by name.
#pragma once

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "test_helpers.h"

namespace bad_inputs {

using host_test::number;
using host_test::text;
using host_test::texts;
using host_test::v05_05;
using standin::value;

constexpr std::int32_t int_max = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t int_min = std::numeric_limits<std::int32_t>::min();

// The host's own error when an allocation cannot be met (MATLAB's "Out of
// memory" error; the stand-in host's text).
inline const std::string out_of_memory = "Out of memory.";

// The largest allocation the host grants unless a row says otherwise: a
// hostile size meets it quickly.
constexpr std::size_t host_limit = std::size_t{64} << 20;

struct bad_input {
  std::string name;
  fixture::bytes bytes;  // the data file
  int nlhs;
  std::vector<value> inputs;  // "@file" stands for the row's file, "@dir" for a directory
  std::optional<std::string> error;
  std::string standard_output;
  std::string console;
  std::vector<std::pair<std::size_t, value>> outputs;  // output number (0-based), value
  std::size_t allocation_limit = host_limit;
};

inline void PrintTo(const bad_input& c, std::ostream* os) { *os << c.name; }

// --- The files ------------------------------------------------------------------

// A header of `nchan` channels named a, b, ... with domain "time".
inline fixture::native_header header(std::int32_t nchan, std::int32_t length, std::int32_t format,
                                     const std::string& comment = "ok") {
  fixture::native_header h;
  h.nchan = nchan;
  h.length = length;
  h.format = format;
  h.comment = comment;
  h.domain_name = "time";
  for (int c = 0; c < (nchan > 64 ? 1 : nchan); ++c) h.names.push_back(std::string(1, static_cast<char>('a' + c % 26)));
  return h;
}

inline fixture::native_header version_3(std::int32_t nrlzns, std::int32_t nchan, std::int32_t length) {
  fixture::native_header h = header(nchan, length, 2);
  h.version = 3;
  h.ndim = 3;
  h.nrlzns = nrlzns;
  return h;
}

// A sound first case: two samples, 5 and -6, comment "ok", channel "a".
inline fixture::bytes good_case() { return fixture::native_case(header(1, 2, 2), fixture::i16_samples({5, -6})); }
inline const std::string good_comment = "ok";

inline fixture::bytes good_then(const fixture::bytes& more) { return good_case().append(more); }
inline fixture::bytes good_then(const std::string& raw) { return good_case().raw(raw); }
inline fixture::bytes cut(const fixture::bytes& b, std::size_t keep) {
  return fixture::bytes().raw(b.str().substr(0, keep));
}

inline fixture::vms_header vms(std::int32_t format, std::int32_t nchan, std::int32_t length) {
  fixture::vms_header h;
  h.format = format;
  h.nchan = nchan;
  h.length = length;
  h.comment = "vms";
  return h;
}

// A VMS block with a channel count that the fixture's encoder refuses.
inline fixture::bytes vms_block_with_count(std::int32_t n) { return fixture::bytes().i32(1).i32(n).fill(504, '\0'); }

// A header of unnamed channels in domain "t".
inline fixture::native_header plain_header(std::int32_t nchan, std::int32_t length, std::int32_t format,
                                           const std::string& comment = "c") {
  fixture::native_header h;
  h.nchan = nchan;
  h.length = length;
  h.format = format;
  h.comment = comment;
  h.domain_name = "t";
  return h;
}
// A case of one channel holding two samples, 5 and -6.
inline fixture::bytes plain_case(const std::string& comment = "c") {
  return fixture::native_case(plain_header(1, 2, 2, comment), fixture::i16_samples({5, -6}));
}
inline fixture::bytes two_plain_cases() { return plain_case("a").append(plain_case("b")); }

// A one-channel VMS case of 4 samples whose block takes one 512-byte run.
inline fixture::bytes vms_case(std::int32_t format) {
  fixture::vms_header h;
  h.format = format;
  h.length = 4;
  return fixture::encode(h).fill(512, '\0');
}

// A case whose block alone takes `bytes` bytes of data, all present.
inline fixture::bytes big_case(std::int32_t bytes) { return fixture::native_case_zeros(plain_header(1, bytes, 1)); }

// Many cases with long comments: the comment list outgrows a small host.
inline fixture::bytes long_comment_cases() {
  fixture::bytes b;
  for (int i = 0; i < 8; ++i) b.append(plain_case(std::string(200, 'x')));
  return b;
}

// A one-channel case named "ch" in domain "t" whose single sample is `sample`.
inline fixture::bytes sample_case(std::int16_t sample, const std::string& comment) {
  fixture::native_header h;
  h.nchan = 1;
  h.length = 1;
  h.comment = comment;
  h.domain_name = "t";
  h.names = {"ch"};
  return fixture::native_case(h, fixture::i16_samples({sample}));
}

// Two cases holding the samples 11 and 22, then a header with a version word
// that ends the headers with a message: a call that reads the whole file
// shows that message on standard output.
inline fixture::bytes two_cases_then_bad_version() {
  return sample_case(11, "a").append(sample_case(22, "b")).append(fixture::bytes().i32(9).fill(40, '\0'));
}

// --- The calls ------------------------------------------------------------------

inline value matrix(std::vector<std::size_t> dims, std::vector<double> data) {
  return value::make_matrix(std::move(dims), std::move(data));
}

inline const value file = text("@file");
inline std::vector<value> index_q() { return {file, text("q")}; }
inline std::vector<value> recall(double n) { return {file, number(n)}; }

// An index of the cases before the damage, no index printed.
inline bad_input counted(std::string name, fixture::bytes b, double cases, std::string out, std::string console = "") {
  return {std::move(name),    std::move(b),        1, index_q(), std::nullopt, std::move(out),
          std::move(console), {{0, number(cases)}}};
}

// A call that ends in an error.
inline bad_input refused(std::string name, fixture::bytes b, std::vector<value> inputs, std::string error,
                         std::string out = "", std::string console = "", int nlhs = 1) {
  return {std::move(name), std::move(b),       nlhs, std::move(inputs), std::move(error),
          std::move(out),  std::move(console), {}};
}

// The same row with a host that grants no allocation larger than `limit`.
inline bad_input with_host_limit(std::size_t limit, bad_input row) {
  row.allocation_limit = limit;
  return row;
}

inline std::vector<bad_input> rows() {
  std::vector<double> ensemble(100000, 0.0);
  for (int i = 0; i < 10; ++i) ensemble[static_cast<std::size_t>(i)] = i + 1;
  fixture::bytes ensemble_data;
  for (int i = 0; i < 10; ++i) ensemble_data.i8(static_cast<std::int8_t>(i + 1));
  fixture::bytes vms_runs = fixture::encode(vms(2, 2, 10));
  for (std::int16_t s = 1; s <= 10; ++s) vms_runs.i16(s);
  vms_runs.fill(512 - 20, '\0').i16(11).i16(12);
  fixture::native_header conversions = header(1, 2, 2, "%s%n%d|");
  conversions.domain_name = std::string("ab\0cd", 5);
  fixture::native_header no_channels;
  no_channels.nchan = 0;
  no_channels.length = 5;
  const fixture::bytes two = two_plain_cases();
  // The listing of a plain case, then of a VMS case in format 1, as far as
  // the call gets.
  const std::string listed_up_to_vms_format_1 =
      "\nCase number = 1; QVR Version: 2; Length: 2; Nchan: 1; Format: 2\n"
      "Comment: c \n"
      "Domain Name: t ; Incr = 1.000000 ; Start= 0.000000 \n"
      "Channel 0 : Name =  ; Min = 0.000000 ; max = 0.000000\n"
      "\nCase number = 2; QVR Version: 1; Length: 4; Nchan: 1; Format: 1\n"
      "Comment: " +
      std::string(79, ' ') +
      " \n"
      "Domain Name: " +
      std::string(8, ' ') +
      " ; Incr = 1.000000 ; Start= 0.000000 \n"
      "Channel 0 : Name = " +
      std::string(16, ' ') + " ; Min = 0.000000 ; max = 0.000000\n";

  return {
      // A header cut short by the end of the file.
      counted("header_cut_after_its_version_word", good_then(fixture::bytes().i32(2)), 1, texts.cut_short),
      counted("header_cut_inside_its_counts", good_then(cut(fixture::encode(header(1, 2, 2)), 10)), 1, texts.cut_short),
      counted("header_cut_inside_a_text", good_then(cut(fixture::encode(header(1, 2, 2, "a long comment")), 40)), 1,
              texts.cut_short),
      counted("header_cut_inside_the_ranges",
              good_then(cut(fixture::encode(header(1, 2, 2)), fixture::encode(header(1, 2, 2)).size() - 4)), 1,
              texts.cut_short),
      refused("recall_behind_a_cut_header", good_then(fixture::bytes().i32(2)), recall(2), texts.reading_qvr_file,
              texts.cut_short),
      counted("stray_bytes_after_the_last_case", good_then(std::string("\x02\x00\x00", 3)), 1, ""),
      counted("empty_file", {}, 0, ""),
      counted("vms_block_cut_after_its_version_word", good_then(fixture::bytes().i32(1)), 1, texts.cut_short),
      counted("vms_block_cut_inside", good_then(cut(fixture::encode(vms(2, 1, 4)), 100)), 1, texts.cut_short),
      refused("vms_block_cut_inside_recalled", good_then(cut(fixture::encode(vms(2, 1, 4)), 100)), recall(2),
              texts.reading_qvr_file, texts.cut_short, ""),

      // A data block cut short.
      {"data_cut_short",
       fixture::native_case(header(1, 4, 2), fixture::i16_samples({7, 8})),
       1,
       recall(1),
       std::nullopt,
       "",
       texts.short_read_note,
       {{0, matrix({4, 1}, {7, 8, 0, 0})}}},
      refused("data_missing", fixture::encode(header(1, 4, 2)), recall(1), texts.reading_data, "",
              texts.short_read_note),
      refused("no_data_to_read", fixture::encode(plain_header(1, 4, 2)), recall(1), texts.reading_data, "",
              texts.short_read_note),
      counted("last_block_cut_short_in_an_index",
              good_then(fixture::native_case(header(1, 4, 2), fixture::i16_samples({7}))), 2, ""),
      {"vms_run_cut_short",
       vms_runs,
       1,
       recall(1),
       std::nullopt,
       "",
       texts.short_read_note,
       {{0, matrix({10, 2}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0, 0, 0, 0, 0, 0, 0, 0})}}},

      // Cases that hold no sample.
      refused("case_without_channels", fixture::native_case_zeros(plain_header(0, 4, 2)), recall(1),
              texts.reading_data),
      refused("bare_case_without_channels", fixture::native_case_zeros(no_channels), recall(1), texts.reading_data),

      // Negative counts.
      counted("negative_nchan", good_then(fixture::encode(header(-1, 2, 2))), 1, texts.negative_count),
      counted("most_negative_nchan", good_then(fixture::encode(header(int_min, 2, 2))), 1, texts.negative_count),
      counted("negative_length", good_then(fixture::encode(header(1, -1, 2))), 1, texts.negative_count),
      counted("negative_nrlzns", good_then(fixture::encode(version_3(-1, 1, 2))), 1,
              v05_05 ? texts.negative_count : texts.bad_version),
      counted("negative_vms_length", good_then(fixture::encode(vms(2, 1, -1))), 1, texts.negative_count),
      refused("recall_behind_a_negative_count", good_then(fixture::encode(header(1, -1, 2))), recall(2),
              texts.reading_qvr_file, texts.negative_count),

      // Counts far beyond what the file holds. The sample buffer is never
      // larger than the rest of the file; the output array is the host's.
      refused("huge_length_recalled", fixture::native_case(header(1, int_max, 2), fixture::i16_samples({3, 4})),
              recall(1), out_of_memory, "", texts.short_read_note),
      counted("huge_length_in_an_index", fixture::native_case(header(1, int_max, 2), {}).append(good_case()), 1, ""),
      {"huge_ensemble_recalled",
       fixture::native_case(header(100000, 1, 1), ensemble_data),
       1,
       recall(1),
       std::nullopt,
       "",
       std::string(texts.many_channels) + texts.short_read_note,
       {{0, matrix({1, 100000}, ensemble)}}},

      // Counts whose products overflow 32 bits: 64 x 2^26 samples is 2^32,
      // which a 32-bit product would take for 0.
      counted("samples_overflow_32_bits", fixture::encode(header(64, 1 << 26, 1)).append(good_case()), 1, ""),
      refused("samples_overflow_32_bits_recalled", fixture::encode(header(64, 1 << 26, 1)).append(good_case()),
              recall(1), out_of_memory, "", texts.short_read_note),
      counted("bytes_overflow_32_bits", fixture::encode(header(64, 1 << 24, 4)).append(good_case()), 1, ""),
      // ... and 64 bits.
      counted("bytes_overflow_64_bits", fixture::encode(header(int_max, int_max, 4)).append(good_case()), 1, "",
              texts.many_channels),
      refused("bytes_overflow_64_bits_recalled", fixture::encode(header(int_max, int_max, 4)), recall(1),
              texts.case_too_large, "", texts.many_channels),
      refused("case_too_large", fixture::encode(plain_header(int_max, int_max, 4)), recall(1), texts.case_too_large, "",
              texts.many_channels),
      refused("samples_overflow_64_bits_recalled", fixture::encode(version_3(int_max, 64, int_max)), recall(1),
              v05_05 ? texts.case_too_large : texts.reading_qvr_file, v05_05 ? "" : texts.bad_version),

      // Versions and formats.
      counted("version_0", fixture::bytes().i32(0).fill(28, '\0'), 0, texts.bad_version),
      counted("version_4", good_then(fixture::bytes().i32(4).fill(28, '\0')), 1, texts.bad_version),
      counted("version_minus_1", good_then(fixture::bytes().i32(-1).fill(28, '\0')), 1, texts.bad_version),
      counted("version_3", fixture::native_case(version_3(1, 1, 2), fixture::i16_samples({1, 2})), v05_05 ? 1 : 0,
              v05_05 ? "" : texts.bad_version),
      // A code that is no format has no block: the next header is read from
      // where its data would be.
      counted("format_3", fixture::encode(header(1, 2, 3)).i32(7).fill(28, '\0'), 1, texts.bad_version),
      refused("format_3_recalled", fixture::encode(header(1, 2, 3)).fill(4, '\1'), recall(1), texts.reading_data),
      refused("vms_format_1", good_then(fixture::encode(vms(1, 1, 4))), index_q(), texts.vms_format_1),
      refused("vms_format_1_in_a_verbose_index", plain_case().append(vms_case(1)), {file, text("v")},
              texts.vms_format_1, "", listed_up_to_vms_format_1, 2),
      refused("vms_format_minus_2", good_then(fixture::encode(vms(-2, 1, 4))), index_q(), texts.vms_format_minus_2),
      refused("vms_format_minus_2_recalled", vms_case(-2), recall(1), texts.vms_format_minus_2),
      refused("vms_format_bitmap", good_then(fixture::encode(vms(-1, 1, 4))), index_q(), texts.vms_format_bitmap),
      refused("vms_format_bitmap_passed_on_the_way", vms_case(-1).append(plain_case()), recall(2),
              texts.vms_format_bitmap),
      refused("vms_format_3_recalled", fixture::encode(vms(3, 1, 4)).fill(512, '\1'), recall(1), texts.reading_data),

      // VMS channel counts a block cannot hold.
      counted("vms_no_channels", good_then(fixture::encode(vms(2, 0, 4))), 1, texts.bad_vms_channel_count),
      counted("vms_10_channels", good_then(vms_block_with_count(10)), 1, texts.bad_vms_channel_count),
      counted("vms_negative_channels", good_then(vms_block_with_count(-1)), 1, texts.bad_vms_channel_count),
      counted("vms_most_channels", good_then(vms_block_with_count(int_max)), 1, texts.bad_vms_channel_count),
      refused("recall_behind_a_bad_vms_count", good_then(vms_block_with_count(10)), recall(2), texts.reading_qvr_file,
              texts.bad_vms_channel_count),

      // Texts too long for their fields: the message shows what the field
      // held before (the earlier case's text, or nothing on the first case).
      counted("domain_name_of_64",
              good_then(fixture::bytes().i32(2).i32(1).i32(2).i32(2).counted(std::string(64, 'd'))), 1,
              "Domain name too long: time\n"),
      counted("domain_name_of_64_on_the_first_case",
              fixture::bytes().i32(2).i32(1).i32(2).i32(2).counted(std::string(64, 'd')), 0,
              "Domain name too long: \n"),
      counted("domain_name_count_negative", good_then(fixture::bytes().i32(2).i32(1).i32(2).i32(2).i32(-1)), 1,
              "Domain name too long: time\n"),
      counted("comment_of_512", good_then(fixture::encode(header(1, 2, 2, std::string(512, 'c')))), 1,
              "Comment too long: " + good_comment + "\n"),
      counted("comment_count_most",
              good_then(fixture::bytes().i32(2).i32(1).i32(2).i32(2).counted("t").f32(1).f32(0).i32(int_max)), 1,
              "Comment too long: " + good_comment + "\n"),
      counted("channel_name_of_80",
              good_then(fixture::bytes().i32(2).i32(1).i32(2).i32(2).counted("t").f32(1).f32(0).counted("c").counted(
                  std::string(80, 'n'))),
              1, "Channel name too long: a\n"),
      // Texts are data, never formats, and end at a zero byte.
      {"texts_with_conversions_and_zero_bytes",
       fixture::native_case(conversions, fixture::i16_samples({1, 2})),
       4,
       recall(1),
       std::nullopt,
       "",
       "",
       {{0, matrix({2, 1}, {1, 2})}, {1, text("%s%n%d|")}, {3, text("ab")}}},
      {"comment_list_with_conversions",
       fixture::native_case(conversions, fixture::i16_samples({1, 2})),
       2,
       index_q(),
       std::nullopt,
       "",
       "",
       {{0, number(1)}, {1, text("  1: %s%n%d|")}}},

      // Arguments of other types than the call form asks for.
      refused("name_not_text", {}, {number(1)}, texts.name_not_text),
      refused("name_as_a_number_with_a_case", {}, {number(1), number(1)}, texts.name_not_text),
      refused("option_x", good_case(), {file, text("x")}, texts.bad_option),
      refused("option_x_asking_two_outputs", two, {file, text("x")}, texts.bad_option, "", "", 2),
      refused("option_x_on_a_one_sample_case", sample_case(1, "a"), {file, text("x")}, texts.bad_option),
      refused("option_empty", good_case(), {file, text("")}, texts.bad_option),
      refused("option_upper_case", good_case(), {file, text("V")}, texts.bad_option),
      refused("option_digit", good_case(), {file, text("1")}, texts.bad_option),
      refused("case_nan", good_case(), recall(std::nan("")), texts.reading_qvr_file),
      refused("case_infinite", good_case(), recall(HUGE_VAL), texts.reading_qvr_file),
      refused("case_minus_infinite", good_case(), recall(-HUGE_VAL), texts.reading_qvr_file),
      refused("case_beyond_32_bits", good_case(), recall(1e10), texts.reading_qvr_file),
      refused("case_minus_1", good_case(), recall(-1), texts.reading_qvr_file),
      refused("case_zero", two, recall(0), texts.case_zero),
      refused("case_one_half", good_case(), recall(0.5), texts.case_zero),
      refused("case_empty_matrix", good_case(), {file, matrix({0, 0}, {})}, texts.case_zero),
      {"case_as_a_row",
       good_case(),
       1,
       {file, matrix({1, 2}, {1, 5})},
       std::nullopt,
       "",
       "",
       {{0, matrix({2, 1}, {5, -6})}}},
      refused("case_beyond_the_last", two, recall(3), texts.reading_qvr_file, "", "", 6),
      refused("case_beyond_the_only_one", sample_case(1, "a"), recall(2), texts.reading_qvr_file),
      refused("case_in_an_empty_file", {}, recall(1), texts.reading_qvr_file),
      refused("case_behind_a_rejected_header", two_cases_then_bad_version(), recall(3), texts.reading_qvr_file,
              texts.bad_version),
      refused("case_behind_a_bare_version_word", fixture::bytes(two).i32(9), recall(3), texts.reading_qvr_file,
              texts.bad_version),
      refused("three_inputs", good_case(), {file, number(1), number(1)}, texts.reading_qvr_file),
      refused("three_inputs_on_two_cases", two, {file, number(1), number(1)}, texts.reading_qvr_file),
      refused("seven_outputs", good_case(), recall(1), texts.too_many_outputs, "", "", 7),
      refused("seven_outputs_on_two_cases", two, recall(1), texts.too_many_outputs, "", "", 7),
      refused("seven_outputs_on_a_one_sample_case", sample_case(1, "a"), recall(1), texts.too_many_outputs, "", "", 7),

      // File names that open no data file.
      refused("directory_as_the_name", {}, {text("@dir")}, texts.opening_file),
      refused("directory_as_the_name_recalled", {}, {text("@dir"), number(1)}, texts.opening_file),
      refused("tmp_as_the_name", {}, {text("/tmp")}, texts.opening_file),
      refused("tmp_as_the_name_recalled", {}, {text("/tmp"), number(1)}, texts.opening_file),
      refused("missing_file", {}, {text("@file.absent")}, texts.opening_file),
      refused("missing_directory", {}, {text("@file.absent/none.qvr")}, texts.opening_file),
      refused("empty_name", {}, {text("")}, texts.opening_file),
      refused("name_of_5000_characters", {}, {text(std::string(5000, 'n'))}, texts.opening_file),

      // The host running out of memory at an allocation the call makes:
      // before the file is opened, for an output, or where the scan holds
      // the file open (the sample buffer, the comment list).
      with_host_limit(1024,
                      refused("option_text_beyond_the_host", two, {file, text(std::string(4096, 'v'))}, out_of_memory)),
      with_host_limit(16 * 1024, refused("output_array_beyond_the_host", big_case(4096), recall(1), out_of_memory)),
      with_host_limit(4096, refused("channel_name_text_beyond_the_host", two, recall(1), out_of_memory, "", "", 5)),
      with_host_limit(1024, refused("sample_buffer_beyond_the_host", big_case(4096), recall(1), out_of_memory)),
      with_host_limit(1024,
                      refused("comment_list_beyond_the_host", long_comment_cases(), {file}, out_of_memory, "", "", 2)),
  };
}

inline std::string directory() { return std::filesystem::temp_directory_path().string(); }

// A row's input with "@file" and "@dir" replaced by the names they stand for.
inline value with_paths(const value& v, const std::string& path) {
  if (!v.is_text || v.text.rfind("@", 0) != 0) return v;
  if (v.text == "@dir") return text(directory());
  return text(path + v.text.substr(5));  // "@file" and what follows it
}

inline std::vector<value> inputs_of(const bad_input& row, const std::string& path) {
  std::vector<value> inputs;
  for (const value& v : row.inputs) inputs.push_back(with_paths(v, path));
  return inputs;
}

// The options the host runs a row's call with.
inline standin::call_options options_of(const bad_input& row) {
  standin::call_options options = host_test::test_options();
  options.allocation_limit = row.allocation_limit;
  return options;
}

}  // namespace bad_inputs
