// Damaged and hostile input, one row per kind: the bytes of the file and the
// call in, what the user sees out (the error raised, the module's standard
// output, the console, and the outputs that are assigned). docs/bad-input.md
// lists the same rows by name.
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <utility>

#include "test_helpers.h"

using namespace host_test;

namespace {

constexpr std::int32_t int_max = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t int_min = std::numeric_limits<std::int32_t>::min();


// The host's own error when an allocation cannot be met (MATLAB's "Out of
// memory" error; the stand-in host's text).
const std::string out_of_memory = "Out of memory.";

// A header of `nchan` channels named a, b, ... with domain "time".
fixture::native_header header(std::int32_t nchan, std::int32_t length, std::int32_t format,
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

fixture::native_header version_3(std::int32_t nrlzns, std::int32_t nchan, std::int32_t length) {
  fixture::native_header h = header(nchan, length, 2);
  h.version = 3;
  h.ndim = 3;
  h.nrlzns = nrlzns;
  return h;
}

// A sound first case: two samples, 5 and -6, comment "ok", channel "a".
fixture::bytes good_case() { return fixture::native_case(header(1, 2, 2), fixture::i16_samples({5, -6})); }
const std::string good_comment = "ok";

fixture::bytes good_then(const fixture::bytes& more) { return good_case().append(more); }
fixture::bytes good_then(const std::string& raw) { return good_case().raw(raw); }
fixture::bytes cut(const fixture::bytes& b, std::size_t keep) { return fixture::bytes().raw(b.str().substr(0, keep)); }

fixture::vms_header vms(std::int32_t format, std::int32_t nchan, std::int32_t length) {
  fixture::vms_header h;
  h.format = format;
  h.nchan = nchan;
  h.length = length;
  h.comment = "vms";
  return h;
}

// A VMS block with a channel count that the fixture's encoder refuses.
fixture::bytes vms_block_with_count(std::int32_t n) { return fixture::bytes().i32(1).i32(n).fill(504, '\0'); }

value matrix(std::vector<std::size_t> dims, std::vector<double> data) {
  return value::make_matrix(std::move(dims), std::move(data));
}

// Inputs: "@file" stands for the row's file, "@dir" for a directory.
const value file = text("@file");
std::vector<value> index_q() { return {file, text("q")}; }
std::vector<value> recall(double n) { return {file, number(n)}; }

struct bad_input {
  std::string name;
  fixture::bytes bytes;
  int nlhs;
  std::vector<value> inputs;
  std::optional<std::string> error;
  std::string standard_output;
  std::string console;
  std::vector<std::pair<std::size_t, value>> outputs;  // output number (0-based), value
};

void PrintTo(const bad_input& c, std::ostream* os) { *os << c.name; }

// An index of the cases before the damage, no index printed.
bad_input counted(std::string name, fixture::bytes b, double cases, std::string out, std::string console = "") {
  return {std::move(name), std::move(b), 1, index_q(), std::nullopt, std::move(out), std::move(console),
          {{0, number(cases)}}};
}

// A call that ends in an error.
bad_input refused(std::string name, fixture::bytes b, std::vector<value> inputs, std::string error,
                  std::string out = "", std::string console = "", int nlhs = 1) {
  return {std::move(name), std::move(b), nlhs, std::move(inputs), std::move(error), std::move(out),
          std::move(console), {}};
}

std::vector<bad_input> rows() {
  std::vector<double> ensemble(100000, 0.0);
  for (int i = 0; i < 10; ++i) ensemble[static_cast<std::size_t>(i)] = i + 1;
  fixture::bytes ensemble_data;
  for (int i = 0; i < 10; ++i) ensemble_data.i8(static_cast<std::int8_t>(i + 1));
  fixture::bytes vms_runs = fixture::encode(vms(2, 2, 10));
  for (std::int16_t s = 1; s <= 10; ++s) vms_runs.i16(s);
  vms_runs.fill(512 - 20, '\0').i16(11).i16(12);
  fixture::native_header conversions = header(1, 2, 2, "%s%n%d|");
  conversions.domain_name = std::string("ab\0cd", 5);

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
      {"data_cut_short", fixture::native_case(header(1, 4, 2), fixture::i16_samples({7, 8})), 1, recall(1),
       std::nullopt, "", texts.short_read_note, {{0, matrix({4, 1}, {7, 8, 0, 0})}}},
      refused("data_missing", fixture::encode(header(1, 4, 2)), recall(1), texts.reading_data, "", texts.short_read_note),
      counted("last_block_cut_short_in_an_index",
              good_then(fixture::native_case(header(1, 4, 2), fixture::i16_samples({7}))), 2, ""),
      {"vms_run_cut_short", vms_runs, 1, recall(1), std::nullopt, "", texts.short_read_note,
       {{0, matrix({10, 2}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0, 0, 0, 0, 0, 0, 0, 0})}}},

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
      counted("huge_length_in_an_index", fixture::native_case(header(1, int_max, 2), {}).append(good_case()), 1,
              ""),
      {"huge_ensemble_recalled", fixture::native_case(header(100000, 1, 1), ensemble_data), 1, recall(1),
       std::nullopt, "", std::string(texts.many_channels) + texts.short_read_note, {{0, matrix({1, 100000}, ensemble)}}},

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
      refused("vms_format_minus_2", good_then(fixture::encode(vms(-2, 1, 4))), index_q(), texts.vms_format_minus_2),
      refused("vms_format_bitmap", good_then(fixture::encode(vms(-1, 1, 4))), index_q(), texts.vms_format_bitmap),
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
      counted("domain_name_of_64", good_then(fixture::bytes().i32(2).i32(1).i32(2).i32(2).counted(std::string(64, 'd'))),
              1, "Domain name too long: time\n"),
      counted("domain_name_of_64_on_the_first_case",
              fixture::bytes().i32(2).i32(1).i32(2).i32(2).counted(std::string(64, 'd')), 0,
              "Domain name too long: \n"),
      counted("domain_name_count_negative", good_then(fixture::bytes().i32(2).i32(1).i32(2).i32(2).i32(-1)), 1,
              "Domain name too long: time\n"),
      counted("comment_of_512", good_then(fixture::encode(header(1, 2, 2, std::string(512, 'c')))), 1,
              "Comment too long: " + good_comment + "\n"),
      counted("comment_count_most", good_then(fixture::bytes().i32(2).i32(1).i32(2).i32(2).counted("t").f32(1).f32(0).i32(int_max)),
              1, "Comment too long: " + good_comment + "\n"),
      counted("channel_name_of_80",
              good_then(fixture::bytes().i32(2).i32(1).i32(2).i32(2).counted("t").f32(1).f32(0).counted("c").counted(
                  std::string(80, 'n'))),
              1, "Channel name too long: a\n"),
      // Texts are data, never formats, and end at a zero byte.
      {"texts_with_conversions_and_zero_bytes", fixture::native_case(conversions, fixture::i16_samples({1, 2})), 4,
       recall(1), std::nullopt, "", "",
       {{0, matrix({2, 1}, {1, 2})}, {1, text("%s%n%d|")}, {3, text("ab")}}},
      {"comment_list_with_conversions", fixture::native_case(conversions, fixture::i16_samples({1, 2})), 2,
       index_q(), std::nullopt, "", "", {{0, number(1)}, {1, text("  1: %s%n%d|")}}},

      // Arguments of other types than the call form asks for.
      refused("name_not_text", {}, {number(1)}, texts.name_not_text),
      refused("name_as_a_number_with_a_case", {}, {number(1), number(1)}, texts.name_not_text),
      refused("option_x", good_case(), {file, text("x")}, texts.bad_option),
      refused("option_empty", good_case(), {file, text("")}, texts.bad_option),
      refused("option_upper_case", good_case(), {file, text("V")}, texts.bad_option),
      refused("option_digit", good_case(), {file, text("1")}, texts.bad_option),
      refused("case_nan", good_case(), recall(std::nan("")), texts.reading_qvr_file),
      refused("case_infinite", good_case(), recall(HUGE_VAL), texts.reading_qvr_file),
      refused("case_minus_infinite", good_case(), recall(-HUGE_VAL), texts.reading_qvr_file),
      refused("case_beyond_32_bits", good_case(), recall(1e10), texts.reading_qvr_file),
      refused("case_minus_1", good_case(), recall(-1), texts.reading_qvr_file),
      refused("case_one_half", good_case(), recall(0.5), texts.case_zero),
      refused("case_empty_matrix", good_case(), {file, matrix({0, 0}, {})}, texts.case_zero),
      {"case_as_a_row", good_case(), 1, {file, matrix({1, 2}, {1, 5})}, std::nullopt, "", "",
       {{0, matrix({2, 1}, {5, -6})}}},
      refused("three_inputs", good_case(), {file, number(1), number(1)}, texts.reading_qvr_file),
      refused("seven_outputs", good_case(), recall(1), texts.too_many_outputs, "", "", 7),

      // File names that open no data file.
      refused("directory_as_the_name", {}, {text("@dir")}, texts.opening_file),
      refused("directory_as_the_name_recalled", {}, {text("@dir"), number(1)}, texts.opening_file),
      refused("missing_file", {}, {text("@file.absent")}, texts.opening_file),
      refused("empty_name", {}, {text("")}, texts.opening_file),
      refused("name_of_5000_characters", {}, {text(std::string(5000, 'n'))}, texts.opening_file),
  };
}

std::string directory() { return std::filesystem::temp_directory_path().string(); }

value with_paths(const value& v, const std::string& path) {
  if (!v.is_text || v.text.rfind("@", 0) != 0) return v;
  if (v.text == "@dir") return text(directory());
  return text(path + v.text.substr(5));  // "@file" and what follows it
}

void expect_same(const value& got, const value& want) {
  EXPECT_EQ(got.is_text, want.is_text);
  if (want.is_text) {
    EXPECT_EQ(got.text, want.text);
  } else {
    EXPECT_EQ(got.dims, want.dims);
    EXPECT_EQ(got.real, want.real);
  }
}

class BadInput : public testing::TestWithParam<bad_input> {};

}  // namespace

TEST_P(BadInput, WhatTheUserSees) {
  const bad_input& c = GetParam();
  fixture::temp_file f(c.bytes);
  std::vector<value> inputs;
  for (const value& v : c.inputs) inputs.push_back(with_paths(v, f.path()));

  standin::call_options options = test_options();
  options.allocation_limit = std::size_t{64} << 20;  // a hostile size meets the host's limit quickly
  const call_result r = call_quivload(c.nlhs, inputs, options);
  expect_clean(r);

  EXPECT_EQ(r.error, c.error);
  EXPECT_EQ(r.standard_output, c.standard_output);
  EXPECT_EQ(r.console, c.console);
  for (const auto& [k, want] : c.outputs) {
    SCOPED_TRACE(testing::Message() << "output " << k + 1);
    ASSERT_LT(k, r.outputs.size());
    ASSERT_TRUE(r.outputs[k].has_value());
    expect_same(*r.outputs[k], want);
  }
}

namespace {
std::string row_name(const testing::TestParamInfo<bad_input>& row) { return row.param.name; }
}  // namespace

INSTANTIATE_TEST_SUITE_P(Rows, BadInput, testing::ValuesIn(rows()), row_name);

// Root reads any file whatever its permissions, so this needs an ordinary user,
// or root without the capabilities that override them.
TEST(BadInputFiles, UnreadableFile) {
  if (fixture::permissions_ignored()) GTEST_SKIP() << "this process reads files whatever their permissions";
  fixture::temp_file f(good_case());
  ASSERT_EQ(chmod(f.path().c_str(), 0), 0);
  for (const std::vector<value>& inputs : {std::vector<value>{text(f.path())}, {text(f.path()), number(1)}}) {
    const call_result r = run(1, inputs);
    EXPECT_EQ(r.error, texts.opening_file);
    EXPECT_EQ(r.standard_output, "");
  }
}
