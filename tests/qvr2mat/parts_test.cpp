// The command line, the case list, output names and message texts (the
// interrupt's among them), each a table of inputs and what they must give.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "case_selection.h"
#include "command_line.h"
#include "interrupts.h"
#include "message_text.h"
#include "output_names.h"
#include "release_texts.h"

namespace {

// A list as --cases takes it, with case numbers to probe on both sides of its edges.
struct selection_row {
  const char* text;
  std::vector<std::uint32_t> in;   // wanted
  std::vector<std::uint32_t> out;  // not wanted
};

// Ranges include both ends, "5-5" is a range of one, and parts may overlap or come out of order:
// "7,1-2,2-3" holds 1, 2, 3 and 7. The row with 4294967295 tries the largest 32-bit case number.
TEST(CaseSelection, ListsAndRanges) {
  const selection_row rows[] = {
      {"3", {3}, {1, 2, 4}}, {"1,4-7", {1, 4, 5, 6, 7}, {2, 3, 8}},           {"7,1-2,2-3", {1, 2, 3, 7}, {4, 5, 6, 8}},
      {"5-5", {5}, {4, 6}},  {"4294967295", {4294967295u}, {1, 4294967294u}}, {"10-12,11-20", {10, 15, 20}, {9, 21}},
  };
  for (const selection_row& r : rows) {
    case_selection s;
    std::string error;
    // An assertion, because contains would say nothing about this row if its list had been
    // refused.
    ASSERT_TRUE(s.parse(r.text, error)) << r.text << ": " << error;
    for (std::uint32_t k : r.in) EXPECT_TRUE(s.contains(k)) << r.text << " should hold " << k;
    for (std::uint32_t k : r.out) EXPECT_FALSE(s.contains(k)) << r.text << " should not hold " << k;
  }
  // A selection that has parsed no list holds every case, which is what a command line without
  // --cases relies on.
  const case_selection every;
  EXPECT_TRUE(every.contains(1) && every.contains(4294967295u));
}

// Each refusal gives its reason in the error string and leaves the selection as it was.
TEST(CaseSelection, RefusalsSayWhy) {
  // The messages depend on where reading stops. "1,,2" stops where a number should begin, so the
  // comma itself is named; "1 ,2" and "1.5" stop after a complete number, so a comma or the end is
  // asked for; "1," and "4-" run out of text. 4294967296 is one more than 32 bits hold.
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
    // The earlier list gives the refused one something to spoil. Several rows, such as "1,,2" and
    // "1.5", start with a valid 1, so a parser that stored numbers as it went would be caught by
    // the check for case 1 below.
    ASSERT_TRUE(s.parse("9", error));
    EXPECT_FALSE(s.parse(text, error)) << text;
    EXPECT_EQ(error, why) << text;
    EXPECT_TRUE(s.contains(9) && !s.contains(1)) << "a refused list changed the selection: " << text;
  }
}

// beyond(n) gives the parts of the list that a file of n cases cannot supply. With n = 6, the 2
// drops out, 5-9 is cut to 7-9, and 20 stays as a range from 20 to 20.
TEST(CaseSelection, WhatLiesBeyondTheFile) {
  case_selection s;
  std::string error;
  ASSERT_TRUE(s.parse("2,5-9,20", error));
  const std::vector<case_range> beyond = s.beyond(6);
  // The size is asserted because the lines below index both elements.
  ASSERT_EQ(beyond.size(), 2u);
  EXPECT_EQ(beyond[0].first, 7u);
  EXPECT_EQ(beyond[0].last, 9u);
  EXPECT_EQ(beyond[1].first, 20u);
  EXPECT_EQ(beyond[1].last, 20u);
  // Case 20 is the last one named, so a file of 20 cases leaves nothing over.
  EXPECT_EQ(s.beyond(20).size(), 0u);
  // The default selection names no case, so nothing can be out of reach, even in a file without
  // cases.
  EXPECT_TRUE(case_selection().beyond(0).empty());
}

// Lets the tests write the arguments as a braced list. The program's name is not among them: the
// first element is already an option or an operand.
parsed_command_line parse(std::vector<std::string> args) { return parse_command_line(args); }

TEST(CommandLine, Accepted) {
  {
    // One bare operand shows the default of every option checked here.
    const run_options o = parse({"run7.qvr"}).options;
    EXPECT_EQ(o.action, run_action::convert);
    EXPECT_EQ(o.input, "run7.qvr");
    // An empty output means that -o was not given; the name beside the input is worked out
    // elsewhere. Standard output is "-", kept as it was typed.
    EXPECT_EQ(o.output, "");
    EXPECT_TRUE(o.cases.contains(1) && o.cases.contains(4294967295u));
    EXPECT_TRUE(o.cases.beyond(0).empty());
    EXPECT_EQ(o.release, qvr_release::v05_05);
    EXPECT_EQ(o.type, sample_type::as_double);
    EXPECT_FALSE(o.split || o.force || o.quiet || o.verbose || o.recursive);
  }
  {
    // One line mixes the ways to give a value: in the next argument (--cases), in the same
    // argument (-oout.mat) and after "=" (--release). -fq is two options in one.
    const parsed_command_line p =
        parse({"-fq", "--cases", "1,4-7", "-oout.mat", "--release=V05-04", "--split", "a.qvr"});
    ASSERT_TRUE(p.ok()) << p.error;
    EXPECT_TRUE(p.options.force && p.options.quiet && p.options.split);
    EXPECT_EQ(p.options.output, "out.mat");
    EXPECT_EQ(p.options.release, qvr_release::v05_04);
    EXPECT_TRUE(p.options.cases.contains(5) && !p.options.cases.contains(3));
  }
  EXPECT_EQ(parse({"--output", "-", "a.qvr"}).options.output, "-");
  // After "--" a name that starts with a dash is an operand, not the options -o, -d and so on.
  EXPECT_EQ(parse({"-o", "x.mat", "--", "-odd.qvr"}).options.input, "-odd.qvr");
  EXPECT_EQ(parse({"--cases=2", "--cases", "9", "a"}).options.cases.contains(2), true);  // lists add up
  EXPECT_EQ(parse({"--list", "-v", "a.qvr"}).options.action, run_action::list);
  EXPECT_TRUE(parse({"--list", "--verbose", "a.qvr"}).options.verbose);
  // inputs keeps all operands in the order given, "-" among them.
  EXPECT_EQ(parse({"--list", "a.qvr", "b.qvr", "-"}).options.inputs, (std::vector<std::string>{"a.qvr", "b.qvr", "-"}));
  EXPECT_EQ(parse({"-o", "x.mat", "-"}).options.input_name(), "standard input");
  EXPECT_EQ(parse({"--type", "single", "a"}).options.type, sample_type::as_single);
  EXPECT_EQ(parse({"-r", "--type=double", "a", "b"}).options.type, sample_type::as_double);
  // Zero stands for no --threads at all. An explicit 0 is refused, as the Refused test shows, so
  // the two cannot be mixed up.
  EXPECT_EQ(parse({"a"}).options.threads, 0u);
  EXPECT_EQ(parse({"--threads", "1", "a"}).options.threads, 1u);
  EXPECT_EQ(parse({"--threads=64", "a"}).options.threads, 64u);
  // Help is chosen although an unknown option follows: what stands after --help raises no error.
  EXPECT_EQ(parse({"--help", "--bogus-is-not-read"}).options.action, run_action::help);
  EXPECT_EQ(parse({"--version"}).options.action, run_action::version);
  EXPECT_EQ(parse({"-h"}).options.action, run_action::help);
}

// As getopt programs take them: prefixes, values after "=" or in the same
// argument, clusters, options after operands, and "--".
TEST(CommandLine, InTheMannerOfGetopt) {
  {
    const parsed_command_line p = parse({"--li", "--verb", "--rel=V05-04", "a.qvr"});
    ASSERT_TRUE(p.ok()) << p.error;
    EXPECT_EQ(p.options.action, run_action::list);
    EXPECT_TRUE(p.options.verbose);
    EXPECT_EQ(p.options.release, qvr_release::v05_04);
  }
  {
    // In the cluster -fqd the last letter takes a value, and finds it in the next argument, "out".
    // The options stand before, between and after the two operands, which still arrive in order.
    const parsed_command_line p = parse({"a.qvr", "--spl", "--cas", "2-3", "-fqd", "out", "b.qvr", "--str"});
    ASSERT_TRUE(p.ok()) << p.error;
    EXPECT_EQ(p.options.inputs, (std::vector<std::string>{"a.qvr", "b.qvr"}));
    EXPECT_EQ(p.options.input, "a.qvr");
    EXPECT_TRUE(p.options.split && p.options.force && p.options.quiet && p.options.strict);
    EXPECT_EQ(p.options.output_dir, "out");
    EXPECT_TRUE(p.options.cases.contains(3) && !p.options.cases.contains(4));
  }
  {
    // Behind "--" the words -f and --list are plain file names. Were they read as options, -f
    // would clash with -n and a different error would come back; the one refused operand is "-",
    // because a folder gives standard input no output name.
    const parsed_command_line p = parse({"-nq", "--output-dir=d/", "--", "-f", "--list", "-"});
    EXPECT_EQ(p.error, "- reads standard input: -o names its output");
    EXPECT_EQ(parse({"-n", "--", "-f", "--list"}).options.inputs, (std::vector<std::string>{"-f", "--list"}));
    EXPECT_TRUE(parse({"--no-c", "a"}).options.no_clobber);
    EXPECT_TRUE(parse({"--rec", "a"}).options.recursive);
    EXPECT_EQ(parse({"--ty=stored", "a"}).options.type, sample_type::as_stored);
  }
  // Each parse starts afresh: what the one before left (an error in the
  // middle of a cluster, a "--") does not carry over.
  EXPECT_EQ(parse({"-fxq", "a.qvr"}).error, "unknown option -x");
  EXPECT_EQ(parse({"--", "a.qvr"}).options.inputs, std::vector<std::string>{"a.qvr"});
  EXPECT_EQ(parse({"-q", "b.qvr"}).options.inputs, std::vector<std::string>{"b.qvr"});
  EXPECT_TRUE(parse({"-q", "b.qvr"}).options.quiet);
}

// options_for_input narrows the options of the whole run to one input. The braces hold the input's
// path and its sub-folder below the operand it was found under, empty for an input named directly.
TEST(CommandLine, OutputsOfSeveralInputs) {
  const run_options o = parse({"-d", "out", "x/a.qvr", "b.QVR"}).options;
  // Only the last part of the path goes below -d: the x/ of a directly named input is dropped.
  EXPECT_EQ(options_for_input(o, {"x/a.qvr", ""}).output, "out/a.mat");
  EXPECT_EQ(options_for_input(o, {"b.QVR", ""}).output, "out/b.mat");
  EXPECT_EQ(options_for_input(o, {"b.QVR", ""}).input, "b.QVR");
  const run_options beside = parse({"x/a.qvr", "b.qvr"}).options;
  // Without -d the output stays empty, as for a single input without -o.
  EXPECT_EQ(options_for_input(beside, {"x/a.qvr", ""}).output, "");
  EXPECT_EQ(options_for_input(beside, {"x/a.qvr", ""}).input, "x/a.qvr");
  // A folder that already ends in a slash gets no second one, so the root gives /a.mat and not
  // //a.mat.
  EXPECT_EQ(options_for_input(parse({"-d", "/", "--split", "a.qvr"}).options, {"x/a.qvr", ""}).output, "/a.mat");
  // Found by -r under a folder operand: its sub-folders kept under -d.
  const run_options walked = parse({"-r", "-d", "out/", "archive"}).options;
  // The sub-folder goes between the -d folder and the file name: out/ + 1998/ + run7.mat. The
  // operand's own name, archive, does not appear.
  EXPECT_EQ(options_for_input(walked, {"archive/1998/run7.qvr", "1998"}).output, "out/1998/run7.mat");
  EXPECT_EQ(options_for_input(walked, {"archive/a/b/c.QVR", "a/b"}).output, "out/a/b/c.mat");
  EXPECT_EQ(options_for_input(walked, {"archive/top.qvr", ""}).output, "out/top.mat");
  EXPECT_EQ(options_for_input(parse({"-r", "archive"}).options, {"archive/a/c.qvr", "a"}).output, "");
}

// Clashes are judged by the output names, not the inputs. Equal leaves in sub-folders a and b are
// fine; an empty string says so. In the second call x.qvr and x.QVR share sub-folder a under
// different operands and both lead to out/a/x.mat, while y.qvr between them is left out of the
// message.
TEST(CommandLine, OutputsThatClash) {
  const run_options o = parse({"-r", "-d", "out", "archive"}).options;
  EXPECT_EQ(clashing_outputs(o, {{"archive/a/x.qvr", "a"}, {"archive/b/x.qvr", "b"}}), "");
  EXPECT_EQ(clashing_outputs(o, {{"archive/a/x.qvr", "a"}, {"archive/a/y.qvr", "a"}, {"other/a/x.QVR", "a"}}),
            "archive/a/x.qvr and other/a/x.QVR would both be written to out/a/x.mat");
}

// Each row gives arguments and the complete message, so a change of wording in the parser has to
// be made here too.
TEST(CommandLine, Refused) {
  // Some rows fail on one argument, others only on a combination, such as -v without --list or -o
  // with two inputs. "--out" is ambiguous because two options start with it, although the full
  // --output is accepted. The value " 3" is refused for its leading space, which is why that
  // message shows two spaces. The clash rows show that the ending of an input does not count:
  // a.qvr and a.q both give a.mat.
  const std::pair<std::vector<std::string>, const char*> rows[] = {
      {{}, "no input file"},
      {{""}, "no input file"},
      {{"a.qvr", ""}, "an input file name is empty"},
      {{"--bogus", "a.qvr"}, "unknown option --bogus"},
      {{"--bogus=1", "a.qvr"}, "unknown option --bogus"},
      {{"--s", "a.qvr"}, "ambiguous option --s (--split or --strict)"},
      {{"--out=x", "a.qvr"}, "ambiguous option --out (--output or --output-dir)"},
      {{"--verb=1", "a.qvr"}, "--verbose takes no value"},
      {{"a.qvr", "--rel"}, "--release needs a value"},
      {{"a.qvr", "-qo"}, "-o needs a value"},
      {{"-d", "", "a.qvr"}, "-d needs a folder name"},
      {{"-n", "-f", "a.qvr"}, "-n keeps existing outputs: -f does not go with it"},
      {{"-n", "-o", "-", "a.qvr"}, "-o - writes to standard output: -n does not go with it"},
      {{"-o", "x.mat", "-d", "out", "a.qvr"}, "-d puts every output in DIR: -o does not go with it"},
      {{"-o", "x.mat", "a.qvr", "b.qvr"}, "-o names the output of one input: 2 input files are given"},
      {{"--list", "-d", "out", "a.qvr"}, "--list writes nothing: -d does not go with it"},
      {{"--list", "-n", "a.qvr"}, "--list writes nothing: -n does not go with it"},
      {{"--list", "--strict", "a.qvr"}, "--list writes nothing: --strict does not go with it"},
      {{"--list", "--type", "single", "a.qvr"}, "--list writes nothing: --type does not go with it"},
      {{"--type", "int16", "a.qvr"}, "--type int16: the types are double, single and stored"},
      {{"--type"}, "--type needs a value"},
      {{"--threads", "0", "a.qvr"}, "--threads 0: a whole number from 1 to 64"},
      {{"--threads", "65", "a.qvr"}, "--threads 65: a whole number from 1 to 64"},
      {{"--threads", "4x", "a.qvr"}, "--threads 4x: a whole number from 1 to 64"},
      {{"--threads", "-2", "a.qvr"}, "--threads -2: a whole number from 1 to 64"},
      {{"--threads", " 3", "a.qvr"}, "--threads  3: a whole number from 1 to 64"},
      {{"--list", "--threads", "2", "a.qvr"}, "--list converts nothing: --threads does not go with it"},
      {{"-r", "-o", "x.mat", "archive"}, "-r converts the QVR files of folders: -o does not go with it"},
      {{"-", "-o", "x.mat", "-"}, "- is given twice: standard input is read once"},
      {{"--list", "-", "-"}, "- is given twice: standard input is read once"},
      {{"-", "-d", "out"}, "- reads standard input: -o names its output"},
      {{"--split", "-"}, "- reads standard input: -o names its output"},
      {{"-o", "x.mat", "-", "a.qvr"}, "-o names the output of one input: 2 input files are given"},
      {{"a.qvr", "a.QVR"}, "a.qvr and a.QVR would both be written to a.mat"},
      {{"-d", "o", "x/a.qvr", "b.qvr", "y/a.q"}, "x/a.qvr and y/a.q would both be written to o/a.mat"},
      {{"--split", "a.qvr", "a.q"}, "a.qvr and a.q would both be written to a-*.mat"},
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
      {{"-"}, "- reads standard input: -o names its output"},
      {{"-o", "", "a.qvr"}, "-o needs a file name"},
  };
  for (const auto& [args, why] : rows) {
    // The rows run in one process, so they also show that an error leaves nothing behind for the
    // next parse.
    const parsed_command_line p = parse(args);
    EXPECT_EQ(p.error, why) << testing::PrintToString(args);
  }
}

TEST(OutputNames, BesideTheInputAndSplit) {
  // The ending is looked for in the last part of the path only: the dot in a.b/run7 belongs to the
  // folder. A dot that starts the name is not an ending either, so .hidden gains .mat, and
  // two.dots.qvr loses only what follows its last dot.
  const std::pair<const char*, const char*> defaults[] = {
      {"run7.qvr", "run7.mat"},         {"data/run7.QVR", "data/run7.mat"}, {"run7", "run7.mat"},
      {"a.b/run7", "a.b/run7.mat"},     {".hidden", ".hidden.mat"},         {"dir/.q.qvr", "dir/.q.mat"},
      {"two.dots.qvr", "two.dots.mat"},
  };
  for (const auto& [in, out] : defaults) EXPECT_EQ(default_output_name(in), out) << in;

  // The base comes from the input when no output is named. Otherwise it is the output without its
  // .mat, in capitals or not; a name without that ending is taken whole.
  EXPECT_EQ(split_base("", "d/run7.qvr"), "d/run7");
  EXPECT_EQ(split_base("out/x.mat", "run7.qvr"), "out/x");
  EXPECT_EQ(split_base("out/x.MAT", "run7.qvr"), "out/x");
  EXPECT_EQ(split_base("out/x", "run7.qvr"), "out/x");
  // The number is padded to the digits of the total, so that names sort in case order: 7 of 12
  // gives 07, and 1 of 1000 gives 0001.
  EXPECT_EQ(split_case_name("b", 1, 1), "b-1.mat");
  EXPECT_EQ(split_case_name("b", 7, 12), "b-07.mat");
  EXPECT_EQ(split_case_name("b", 12, 12), "b-12.mat");
  EXPECT_EQ(split_case_name("b", 1, 1000), "b-0001.mat");
  EXPECT_EQ(split_case_name("b", 1000, 1000), "b-1000.mat");
  EXPECT_EQ(split_index_name("d/b"), "d/b-index.mat");
  // A bare name lies in ".", and a file directly under the root in "/", so the result is a usable
  // folder name in each of these.
  EXPECT_EQ(folder_of("a/b/c.mat"), "a/b");
  EXPECT_EQ(folder_of("c.mat"), ".");
  EXPECT_EQ(folder_of("/c.mat"), "/");
  EXPECT_EQ(leaf_of("a/b/c.mat"), "c.mat");
}

TEST(MessageText, AsMessagesCarryIt) {
  std::string many_05, many_04;
  // The text is kept in pieces, some of which may be null; adding a null pointer to a std::string
  // is undefined, so such a piece counts as empty.
  for (const char* l : texts_v05_05.many_channels) many_05 += l != nullptr ? l : "";
  for (const char* l : texts_v05_04.many_channels) many_04 += l != nullptr ? l : "";
  // The last row shows the rule for line breaks: one inside the text becomes a space and one at
  // the end goes away. The other expected texts must match letter for letter, spelling included.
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
  // A null text gives an empty string, so the function can be called without a check.
  EXPECT_EQ(message_text_of(nullptr), "");
}

// The state is given as the number of outputs finished, the name of the last one, and the names of
// those still unfinished.
struct interrupt_row {
  temporary_files::state found;
  const char* text;
};

// The wording follows the counts. One finished output stands in brackets, several give "the last"
// and its name. "Any after" appears only once something was written, and says "them" instead of
// "it" when two or more names are unfinished.
TEST(InterruptReport, WhatWasWrittenAndWhatWasNot) {
  const interrupt_row rows[] = {
      {{0, "", {}}, "interrupted: no output file written"},
      {{0, "", {"big.mat"}}, "interrupted: big.mat not written"},
      {{1, "r-index.mat", {"r-01.mat"}},
       "interrupted: 1 output written (r-index.mat); r-01.mat and any after it not written"},
      {{3, "r-02.mat", {"r-03.mat"}},
       "interrupted: 3 outputs written, the last r-02.mat; r-03.mat and any after it not written"},
      {{3, "r-02.mat", {}}, "interrupted: 3 outputs written, the last r-02.mat; any after it not written"},
      {{1, "a.mat", {}}, "interrupted: 1 output written (a.mat); any after it not written"},
      {{0, "", {"a.mat", "b.mat"}}, "interrupted: a.mat, b.mat not written"},
      {{2, "b.mat", {"c.mat", "d.mat"}},
       "interrupted: 2 outputs written, the last b.mat; c.mat, d.mat and any after them not written"},
  };
  for (const interrupt_row& row : rows) EXPECT_EQ(interrupt_report(row.found), row.text);
}

}  // namespace
