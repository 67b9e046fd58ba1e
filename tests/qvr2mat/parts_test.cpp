// The command line, the case list, output names and message texts, each a
// table of inputs and what they must give.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "case_selection.h"
#include "command_line.h"
#include "comment_entries.h"
#include "comment_prefix_rows.h"
#include "console.h"
#include "output_names.h"
#include "release_texts.h"

namespace {

struct selection_row {
  const char* text;
  std::vector<std::uint32_t> in;   // wanted
  std::vector<std::uint32_t> out;  // not wanted
};

TEST(CaseSelection, ListsAndRanges) {
  const selection_row rows[] = {
      {"3", {3}, {1, 2, 4}},
      {"1,4-7", {1, 4, 5, 6, 7}, {2, 3, 8}},
      {"7,1-2,2-3", {1, 2, 3, 7}, {4, 5, 6, 8}},
      {"5-5", {5}, {4, 6}},
      {"4294967295", {4294967295u}, {1, 4294967294u}},
      {"10-12,11-20", {10, 15, 20}, {9, 21}},
  };
  for (const selection_row& r : rows) {
    case_selection s;
    std::string error;
    ASSERT_TRUE(s.parse(r.text, error)) << r.text << ": " << error;
    for (std::uint32_t k : r.in) EXPECT_TRUE(s.contains(k)) << r.text << " should hold " << k;
    for (std::uint32_t k : r.out) EXPECT_FALSE(s.contains(k)) << r.text << " should not hold " << k;
  }
  const case_selection every;
  EXPECT_TRUE(every.contains(1) && every.contains(4294967295u));
}

TEST(CaseSelection, RefusalsSayWhy) {
  const std::pair<const char*, const char*> rows[] = {
      {"", "the list of cases is empty"},
      {"0", "case numbers start at 1"},
      {"2-0", "case numbers start at 1"},
      {"7-4", "the range 7-4 runs backwards"},
      {"1,,2", "',' where a case number should be"},
      {"1,", "a case number is missing at the end"},
      {"4-", "a case number is missing at the end"},
      {"x", "'x' where a case number should be"},
      {"1 ,2", "' ' where a comma or the end should be"},
      {"-3", "'-' where a case number should be"},
      {"4294967296", "case number 4294967296... is too large"},
      {"1.5", "'.' where a comma or the end should be"},
  };
  for (const auto& [text, why] : rows) {
    case_selection s;
    std::string error;
    ASSERT_TRUE(s.parse("9", error));
    EXPECT_FALSE(s.parse(text, error)) << text;
    EXPECT_EQ(error, why) << text;
    EXPECT_TRUE(s.contains(9) && !s.contains(1)) << "a refused list changed the selection: " << text;
  }
}

TEST(CaseSelection, WhatLiesBeyondTheFile) {
  case_selection s;
  std::string error;
  ASSERT_TRUE(s.parse("2,5-9,20", error));
  const std::vector<case_range> beyond = s.beyond(6);
  ASSERT_EQ(beyond.size(), 2u);
  EXPECT_EQ(beyond[0].first, 7u);
  EXPECT_EQ(beyond[0].last, 9u);
  EXPECT_EQ(beyond[1].first, 20u);
  EXPECT_EQ(beyond[1].last, 20u);
  EXPECT_EQ(s.beyond(20).size(), 0u);
  EXPECT_TRUE(case_selection().beyond(0).empty());
}

// The comment list's entries carry the module's prefixes (the shared
// table), a '|' before all but the first, then the comment.
TEST(CommentEntries, AsTheModuleNumbersThem) {
  for (const comment_prefix_row& row : comment_prefix_rows()) {
    SCOPED_TRACE(row.what);
    comment_entries entries;
    for (std::size_t i = 0; i < row.numbers.size(); ++i)
      EXPECT_EQ(entries.next(row.numbers[i], "run|a"), (i == 0 ? "" : "|") + row.prefixes[i] + "run|a")
          << row.numbers[i];
  }
  comment_entries entries;
  EXPECT_EQ(entries.next(4294967295u, ""), "4294967295: ");
}

parsed_command_line parse(std::vector<std::string> args) { return parse_command_line(args); }

TEST(CommandLine, Accepted) {
  {
    const run_options o = parse({"run7.qvr"}).options;
    EXPECT_EQ(o.action, run_action::convert);
    EXPECT_EQ(o.input, "run7.qvr");
    EXPECT_EQ(o.output, "");
    EXPECT_TRUE(o.cases.contains(1) && o.cases.contains(4294967295u));
    EXPECT_TRUE(o.cases.beyond(0).empty());
    EXPECT_EQ(o.release, qvr_release::v05_05);
    EXPECT_FALSE(o.split || o.force || o.quiet || o.verbose);
  }
  {
    const parsed_command_line p =
        parse({"-fq", "--cases", "1,4-7", "-oout.mat", "--release=V05-04", "--split", "a.qvr"});
    ASSERT_TRUE(p.ok()) << p.error;
    EXPECT_TRUE(p.options.force && p.options.quiet && p.options.split);
    EXPECT_EQ(p.options.output, "out.mat");
    EXPECT_EQ(p.options.release, qvr_release::v05_04);
    EXPECT_TRUE(p.options.cases.contains(5) && !p.options.cases.contains(3));
  }
  EXPECT_EQ(parse({"--output", "-", "a.qvr"}).options.output, "-");
  EXPECT_EQ(parse({"-o", "x.mat", "--", "-odd.qvr"}).options.input, "-odd.qvr");
  EXPECT_EQ(parse({"--cases=2", "--cases", "9", "a"}).options.cases.contains(2), true);  // lists add up
  EXPECT_EQ(parse({"--list", "-v", "a.qvr"}).options.action, run_action::list);
  EXPECT_TRUE(parse({"--list", "--verbose", "a.qvr"}).options.verbose);
  EXPECT_EQ(parse({"--help", "--bogus-is-not-read"}).options.action, run_action::help);
  EXPECT_EQ(parse({"--version"}).options.action, run_action::version);
  EXPECT_EQ(parse({"-h"}).options.action, run_action::help);
}

TEST(CommandLine, Refused) {
  const std::pair<std::vector<std::string>, const char*> rows[] = {
      {{}, "no input file"},
      {{"a.qvr", "b.qvr"}, "one input file at a time (b.qvr is a second)"},
      {{"--bogus", "a.qvr"}, "unknown option --bogus"},
      {{"-x", "a.qvr"}, "unknown option -x"},
      {{"a.qvr", "-o"}, "-o needs a value"},
      {{"a.qvr", "--cases"}, "--cases needs a value"},
      {{"--cases", "0", "a.qvr"}, "--cases 0: case numbers start at 1"},
      {{"--cases", "3-1", "a.qvr"}, "--cases 3-1: the range 3-1 runs backwards"},
      {{"--release", "V05-03", "a.qvr"}, "--release V05-03: the releases are V05-05 and V05-04"},
      {{"--split=yes", "a.qvr"}, "--split takes no value"},
      {{"-v", "a.qvr"}, "-v goes with --list"},
      {{"--list", "-o", "x.mat", "a.qvr"}, "--list writes nothing: -o does not go with it"},
      {{"--list", "--split", "a.qvr"}, "--list writes nothing: --split does not go with it"},
      {{"--list", "--cases", "1", "a.qvr"}, "--list shows every case: --cases does not go with it"},
      {{"--list", "-f", "a.qvr"}, "--list writes nothing: -f does not go with it"},
      {{"--split", "-o", "-", "a.qvr"}, "--split writes files: it cannot write to standard output"},
      {{"-"}, "the input must be a file: standard input cannot be read"},
      {{"-o", "", "a.qvr"}, "-o needs a file name"},
  };
  for (const auto& [args, why] : rows) {
    const parsed_command_line p = parse(args);
    EXPECT_EQ(p.error, why);
  }
}

TEST(OutputNames, BesideTheInputAndSplit) {
  const std::pair<const char*, const char*> defaults[] = {
      {"run7.qvr", "run7.mat"},         {"data/run7.QVR", "data/run7.mat"}, {"run7", "run7.mat"},
      {"a.b/run7", "a.b/run7.mat"},     {".hidden", ".hidden.mat"},         {"dir/.q.qvr", "dir/.q.mat"},
      {"two.dots.qvr", "two.dots.mat"},
  };
  for (const auto& [in, out] : defaults) EXPECT_EQ(default_output_name(in), out) << in;

  EXPECT_EQ(split_base("", "d/run7.qvr"), "d/run7");
  EXPECT_EQ(split_base("out/x.mat", "run7.qvr"), "out/x");
  EXPECT_EQ(split_base("out/x.MAT", "run7.qvr"), "out/x");
  EXPECT_EQ(split_base("out/x", "run7.qvr"), "out/x");
  EXPECT_EQ(split_case_name("b", 1, 1), "b-1.mat");
  EXPECT_EQ(split_case_name("b", 7, 12), "b-07.mat");
  EXPECT_EQ(split_case_name("b", 12, 12), "b-12.mat");
  EXPECT_EQ(split_case_name("b", 1, 1000), "b-0001.mat");
  EXPECT_EQ(split_case_name("b", 1000, 1000), "b-1000.mat");
  EXPECT_EQ(split_index_name("d/b"), "d/b-index.mat");
  EXPECT_EQ(folder_of("a/b/c.mat"), "a/b");
  EXPECT_EQ(folder_of("c.mat"), ".");
  EXPECT_EQ(folder_of("/c.mat"), "/");
  EXPECT_EQ(leaf_of("a/b/c.mat"), "c.mat");
}

TEST(MessageText, AsMessagesCarryIt) {
  std::string many_05, many_04;
  for (const char* l : texts_v05_05.many_channels) many_05 += l != nullptr ? l : "";
  for (const char* l : texts_v05_04.many_channels) many_04 += l != nullptr ? l : "";
  const std::pair<std::string, const char*> rows[] = {
      {many_05, "WARNING: QVR file has many channels. Treating as an enesemble."},
      {many_04, "QVR file has many channels. Treating as an enesemble"},
      {texts_v05_05.reading_data, "ERROR: Reading data."},
      {texts_v05_04.reading_data, "Error reading data"},
      {texts_v05_05.short_read, "ERROR: Reading input file."},
      {texts_v05_04.error_reading_file, "Error reading qvr file"},
      {texts_v05_05.bad_version, "Warning: Bad QVR version number"},
      {"Comment too long: two\nlines\n", "Comment too long: two lines"},
  };
  for (const auto& [text, expected] : rows) EXPECT_EQ(message_text_of(text.c_str()), expected) << text;
  EXPECT_EQ(message_text_of(nullptr), "");
}

}  // namespace
