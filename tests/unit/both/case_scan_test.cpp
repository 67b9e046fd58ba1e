// The scan over a file's cases: the number of cases and the comment list of
// an index, how the headers end, and the many-channels warning.
#include <algorithm>

#include "case_prefix.h"
#include "comment_prefix_rows.h"
#include "test_helpers.h"

using namespace host_test;

namespace {

// Every sample is zero, as these tests look at headers, comments and block sizes and not at
// values. With nchan a test goes past the 64-channel limit, and with length it puts a long data
// block between two headers; the defaults keep a case small enough for files of thousands.
fixture::bytes case_with(const std::string& comment, std::int32_t nchan = 1, std::int32_t length = 2) {
  fixture::native_header h;
  h.nchan = nchan;
  h.length = length;
  h.comment = comment;
  return fixture::native_case_zeros(h);
}

// Cases follow the order of the vector, so comments[0] is case 1. An empty string still makes a
// whole case with an empty comment.
fixture::bytes file_of(const std::vector<std::string>& comments) {
  fixture::bytes b;
  for (const auto& c : comments) b.append(case_with(c));
  return b;
}

// The case number right-aligned in three columns, as an entry begins.
std::string prefix(std::size_t k) {
  std::string n = std::to_string(k);
  // The test of the size comes first because the subtraction is unsigned: for "1000", 3 - 4 would
  // wrap to a huge count of blanks. So 7 gives "  7: ", 42 gives " 42: ", and from 1000 on the
  // number stands unpadded.
  return std::string(n.size() < 3 ? 3 - n.size() : 0, ' ') + n + ": ";
}

std::size_t occurrences(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

}  // namespace

TEST(CaseScan, CommentListJoinsNumberedEntries) {
  std::vector<std::string> many;
  std::string many_list;
  for (std::size_t k = 1; k <= 10001; ++k) {
    // Case 500 has no comment, so that an empty entry also turns up deep inside a long list. 10001
    // cases take the number through every width from one digit to five.
    many.push_back(k == 500 ? "" : "c" + std::to_string(k));
    many_list += (k == 1 ? "" : "|") + prefix(k) + many.back();
  }
  const struct {
    const char* what;
    std::vector<std::string> comments;
    std::string list;
  } rows[] = {
      {"three cases", {"run a", "", "run c"}, "  1: run a|  2: |  3: run c"},
      {"one case", {"only"}, "  1: only"},
      {"bars inside comments are kept", {"|", "a||b", "x|"}, "  1: ||  2: a||b|  3: x|"},
      {"longest comments",
       {std::string(511, 'a'), std::string(511, 'b')},
       "  1: " + std::string(511, 'a') + "|  2: " + std::string(511, 'b')},
      {"10001 cases", many, many_list},
  };
  for (const auto& c : rows) {
    SCOPED_TRACE(c.what);
    fixture::temp_file f(file_of(c.comments));
    // The option "q" keeps the listing off the console; the number of cases and the list come back
    // as outputs 1 and 2 all the same.
    const call_result r = run(2, {text(f.path()), text("q")});
    ASSERT_TRUE(r.ok()) << *r.error;
    EXPECT_EQ(r.out(0).real, std::vector<double>{static_cast<double>(c.comments.size())});
    EXPECT_EQ(r.out(1).text, c.list);
  }
  // The prefixes at each width, read off the list itself.
  for (const char* entry : {"|  7: c7|", "| 42: c42|", "|100: c100|", "|999: c999|", "|1000: c1000|", "|9999: c9999|",
                            "|10000: c10000|", "|10001: c10001", "|500: |"}) {
    // The expected lists are built with prefix(), so a mistake there could match the same mistake
    // in the module. These literals check it on its own. The bars around an entry pin its whole
    // width, and the last entry has no bar after it.
    EXPECT_NE(many_list.find(entry), std::string::npos) << entry;
  }
}

// The list's first block is sized from the first case: a first case unlike
// the rest must not make the list come out wrong, however far off that is.
TEST(CaseScan, CommentListWhateverTheFirstCaseSuggests) {
  // Taken as typical, this case promises few cases and entries of five characters. The list in
  // fact runs to 81,205: five for the first entry, then 200 entries of 406 (a bar, a
  // five-character prefix and 400 letters).
  fixture::bytes data_first = case_with("", 1, 100000);  // 200,000 bytes of data, no comment
  std::string data_first_list = "  1: ";
  for (int k = 2; k <= 201; ++k) {
    data_first.append(case_with(std::string(400, static_cast<char>('a' + k % 26))));
    data_first_list += "|" + prefix(static_cast<std::size_t>(k)) + std::string(400, static_cast<char>('a' + k % 26));
  }
  // The opposite case: a first entry of 516 characters, then 20 entries of seven, 656 in all. Each
  // later case carries 200,000 bytes of data, so neither the comment nor the block of the first
  // case tells anything about the rest.
  fixture::bytes comment_first = case_with(std::string(511, 'L'));
  std::string comment_first_list = "  1: " + std::string(511, 'L');
  for (int k = 2; k <= 21; ++k) {
    comment_first.append(case_with("x", 2, 50000));
    comment_first_list += "|" + prefix(static_cast<std::size_t>(k)) + "x";
  }
  const struct {
    const char* what;
    fixture::bytes file;
    double cases;
    std::string list;
  } rows[] = {
      {"a long data block first, long comments after", data_first, 201, data_first_list},
      {"a long comment first, long data blocks after", comment_first, 21, comment_first_list},
  };
  for (const auto& c : rows) {
    SCOPED_TRACE(c.what);
    fixture::temp_file f(c.file);
    const call_result r = run(2, {text(f.path()), text("q")});
    ASSERT_TRUE(r.ok()) << *r.error;
    EXPECT_EQ(r.out(0).real, std::vector<double>{c.cases});
    EXPECT_EQ(r.out(1).text, c.list);
  }
}

// A file of no bytes is a valid file with no cases. An index succeeds with a count of 0 and an
// empty text, which is assigned and not left out; a recall has no case to give and ends in an
// error.
TEST(CaseScan, FileWithoutCases) {
  fixture::temp_file f(std::string{});
  for (const char* option : {"", "v", "q"}) {
    SCOPED_TRACE(option);
    // Here "" stands for a call with no second input. Passed on as a text it would be refused as a
    // bad option.
    const call_result r = *option ? run(2, {text(f.path()), text(option)}) : run(2, {text(f.path())});
    ASSERT_TRUE(r.ok()) << *r.error;
    EXPECT_EQ(r.out(0).real, std::vector<double>{0.0});
    EXPECT_TRUE(r.out(1).is_text);
    EXPECT_EQ(r.out(1).text, "");
    EXPECT_EQ(r.console, "");
    EXPECT_EQ(r.standard_output, "");
  }
  EXPECT_EQ(run(1, {text(f.path()), number(1)}).error, texts.reading_qvr_file);
}

// The headers can end in two ways. Fewer bytes than the four of a version word count as the end of
// the file and pass in silence, while a whole word with an unknown version stops the scan with a
// message on standard output.
TEST(CaseScan, HowTheHeadersEnd) {
  const fixture::bytes three = file_of({"a", "b", "c"});
  const struct {
    const char* what;
    fixture::bytes tail;  // after three good cases
    std::string standard_output;
  } rows[] = {
      {"end of file right after a case", {}, ""},
      {"one stray byte", fixture::bytes().u8(2), ""},
      {"three stray bytes", fixture::bytes().u8(2).u8(0).u8(0), ""},
      {"version word 7", fixture::bytes().i32(7).fill(40, '\0'), texts.bad_version},
      {"version word 0", fixture::bytes().i32(0), texts.bad_version},
      {"version word -1", fixture::bytes().i32(-1).fill(40, '\0'), texts.bad_version},
      {"version word 4", fixture::bytes().i32(4).fill(40, '\0'), texts.bad_version},
  };
  for (const auto& c : rows) {
    SCOPED_TRACE(c.what);
    // A fresh copy for each row, since append changes the bytes it is called on.
    fixture::bytes file = three;
    file.append(c.tail);
    // A good case after a rejected header is never reached.
    if (!c.standard_output.empty()) file.append(case_with("d"));
    fixture::temp_file f(file);

    // Whatever the tail holds, the three cases before it are kept and the index succeeds; a
    // rejected header shows only in the message.
    const call_result index = run(2, {text(f.path()), text("q")});
    ASSERT_TRUE(index.ok()) << *index.error;
    EXPECT_EQ(index.out(0).real, std::vector<double>{3.0});
    EXPECT_EQ(index.out(1).text, "  1: a|  2: b|  3: c");
    EXPECT_EQ(index.standard_output, c.standard_output);

    // A recall stops at the wanted case, so the tail behind case 3 is not read and no message
    // appears.
    const call_result third = run(2, {text(f.path()), number(3)});
    ASSERT_TRUE(third.ok()) << *third.error;
    EXPECT_EQ(third.out(1).text, "c");
    EXPECT_EQ(third.standard_output, "");

    // Both numbers lead the scan into the tail. Were it to carry on after a rejected header, the
    // case "d" would be found as number 4 and the call would succeed. The message must also come
    // once only.
    for (double wanted : {4.0, 5.0}) {
      const call_result r = run(1, {text(f.path()), number(wanted)});
      EXPECT_EQ(r.error, texts.reading_qvr_file);
      EXPECT_EQ(r.standard_output, c.standard_output);
    }
  }
}

TEST(CaseScan, ManyChannelsWarningForEveryCaseOverSixtyFour) {
  // Cases of 65, 1, 65 and 64 channels.
  fixture::bytes file = case_with("w1", 65, 1);
  file.append(case_with("n2", 1, 1)).append(case_with("w3", 65, 1)).append(case_with("n4", 64, 1));
  fixture::temp_file f(file);

  const call_result quiet = run(2, {text(f.path()), text("q")});
  ASSERT_TRUE(quiet.ok()) << *quiet.error;
  EXPECT_EQ(quiet.out(1).text, "  1: w1|  2: n2|  3: w3|  4: n4");
  // One warning each for w1 and w3. The case of 64 channels gives none: the warning starts at 65.
  EXPECT_EQ(quiet.console, std::string(texts.many_channels) + texts.many_channels);

  // In a recall every such case passed over warns, as does the wanted one.
  const struct {
    double wanted;
    // Wanting case 2 passes w1, so one warning; wanting case 3 passes w1 and reads w3, so two.
    // Case 5 does not exist, but the search for it passes all four cases and the two warnings stay
    // on the console although the call fails.
    std::size_t warnings;
  } rows[] = {{1, 1}, {2, 1}, {3, 2}, {4, 2}, {5, 2}};
  for (const auto& c : rows) {
    SCOPED_TRACE(c.wanted);
    const call_result r = run(1, {text(f.path()), number(c.wanted)});
    EXPECT_EQ(r.ok(), c.wanted <= 4) << r.error.value_or("");
    std::string expected;
    for (std::size_t k = 0; k < c.warnings; ++k) expected += texts.many_channels;
    EXPECT_EQ(r.console, expected);
  }

  // In a listing the warning comes before the case's own line or block.
  for (const char* option : {"", "v"}) {
    SCOPED_TRACE(option);
    // The quiet case comes first and the warning case second, so the position of the warning shows
    // which case it belongs to: after the text of case 1 and before that of case 2.
    fixture::temp_file g(case_with("n1", 64, 1).append(case_with("w2", 65, 1)));
    const call_result r = *option ? run(1, {text(g.path()), text(option)}) : run(1, {text(g.path())});
    ASSERT_TRUE(r.ok()) << *r.error;
    EXPECT_EQ(occurrences(r.console, texts.many_channels), 1u);
    const std::size_t warning = r.console.find(texts.many_channels);
    // The verbose listing is searched for its case numbers, the brief one for the comments, as
    // each listing needs a text that marks one case.
    const std::string first_case_text = *option ? "Case number = 1;" : "n1";
    const std::string second_case_text = *option ? "Case number = 2;" : "w2";
    EXPECT_LT(r.console.find(first_case_text), warning) << r.console;
    EXPECT_GT(r.console.find(second_case_text), warning) << r.console;
  }
}

// The module's prefixes, number after number, as the shared table has them
// (qvr2mat is held to the same table).
TEST(CaseScan, CasePrefixOfEachNumberInTurn) {
  for (const comment_prefix_row& row : comment_prefix_rows()) {
    SCOPED_TRACE(row.what);
    // One object serves the whole row, because write is called for number after number and what it
    // keeps from one call must not spoil the next. Each row starts with a new one.
    case_prefix prefix;
    for (std::size_t i = 0; i < row.numbers.size(); ++i) {
      // write is given no buffer size, so most_chars has to cover the longest prefix it can
      // produce. The string is then made from the returned length and not from a terminator.
      char out[case_prefix::most_chars];
      const std::size_t n = prefix.write(row.numbers[i], out);
      EXPECT_EQ(std::string(out, n), row.prefixes[i]) << row.numbers[i];
    }
  }
}
