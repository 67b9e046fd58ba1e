// What release V05-04 does differently: version-3 cases end the file, and
// every message has this release's wording.
#include <functional>
#include <optional>

#include "../both/test_helpers.h"

using namespace host_test;

namespace {

// Sets only the channel count, the length and the comment; the other fields keep native_header's
// defaults. A test that needs more changes them on the returned header, as the version-3 case
// below does.
fixture::native_header v2_case(std::int32_t nchan, std::int32_t length, std::string comment) {
  fixture::native_header h;
  h.nchan = nchan;
  h.length = length;
  h.comment = std::move(comment);
  return h;
}

// Every VMS case here has length 4, so format is the one thing that differs between them.
fixture::bytes vms_case(std::int32_t format) {
  fixture::vms_header v;
  v.length = 4;
  v.format = format;
  fixture::bytes b = fixture::encode(v);
  b.fill(512, '\0');
  return b;
}

}  // namespace

// Four cases are laid out, with the version-3 one third. Case "d" behind it is well formed and of
// version 2, so its absence from every result shows that reading ends at the version word and does
// not resume later.
TEST(ReleaseV0504, VersionThreeCaseEndsTheFile) {
  fixture::native_header v3 = v2_case(1, 2, "c");
  v3.version = 3;
  v3.ndim = 3;
  v3.nrlzns = 2;
  fixture::bytes file = fixture::native_case_zeros(v2_case(1, 2, "a"));
  file.append(fixture::native_case(v2_case(2, 1, "b"), fixture::i16_samples({-4, 9})));
  file.append(fixture::native_case_zeros(v3));
  file.append(fixture::native_case_zeros(v2_case(1, 2, "d")));
  fixture::temp_file f(file);

  // The index succeeds although the file goes on: it counts the two cases in front of the
  // version-3 one, lists those two, and reports the version on standard output and not as an
  // error.
  const call_result index = run(2, {text(f.path())});
  ASSERT_TRUE(index.ok()) << *index.error;
  EXPECT_EQ(index.out(0).real, std::vector<double>{2.0});
  EXPECT_EQ(index.out(1).text, "  1: a|  2: b");
  EXPECT_EQ(index.standard_output, texts.bad_version);
  EXPECT_EQ(index.console,
            "Case  NChan Length  Comment \n"
            "   1    1      2; a \n"
            "   2    2      1; b \n");

  // Recalling case 2 never reaches the third header, so no version message may appear. Its length
  // of 1 and two channels give the 1 by 2 array.
  const call_result before = run(2, {text(f.path()), number(2)});
  ASSERT_TRUE(before.ok()) << *before.error;
  EXPECT_EQ(before.out(0).dims, (std::vector<std::size_t>{1, 2}));
  EXPECT_EQ(before.out(0).real, (std::vector<double>{-4.0, 9.0}));
  EXPECT_EQ(before.out(1).text, "b");
  EXPECT_EQ(before.standard_output, "");

  // Case 3 is the version-3 case itself and case 4 the readable one after it. Both fail alike,
  // with the general reading error plus the version message on standard output.
  for (int wanted : {3, 4}) {
    SCOPED_TRACE(wanted);
    const call_result r = run(1, {text(f.path()), number(wanted)});
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(*r.error, texts.reading_qvr_file);
    EXPECT_EQ(r.standard_output, texts.bad_version);
  }
}

TEST(ReleaseV0504, MessageTexts) {
  fixture::native_header many = v2_case(65, 1, "many");
  // Built by hand so that it can stop right after the comment's count of 512, with no comment
  // bytes behind it.
  fixture::bytes long_comment;
  long_comment.i32(2).i32(1).i32(0).i32(2).counted("").f32(1.0f).f32(0.0f).i32(512);
  // A good case in front of the BITMAP one shows that the lines listed before the error stay on
  // the console.
  fixture::bytes bitmap_index = fixture::native_case_zeros(v2_case(1, 1, "ok"));
  bitmap_index.append(vms_case(-1));

  using inputs_of = std::function<std::vector<value>(const std::string& path)>;
  // The inputs are functions of the path because each row's temporary file exists only once the
  // loop at the end has made it.
  const inputs_of index = [](const std::string& p) { return std::vector<value>{text(p)}; };
  const inputs_of quiet = [](const std::string& p) { return std::vector<value>{text(p), text("q")}; };
  auto recall = [](double n) {
    return inputs_of([n](const std::string& p) { return std::vector<value>{text(p), number(n)}; });
  };
  // One call and all that it may show. An empty error means that the call must succeed, so a row
  // with a console or standard output text and no error describes a warning.
  struct row {
    const char* what;
    fixture::bytes file;
    int nlhs;
    inputs_of inputs;
    std::optional<std::string> error;
    std::string console;
    std::string standard_output;
  };
  // The short read row promises three samples and stores one, which gives a note and not an error.
  // The unopenable file is a path inside a directory that does not exist.
  const std::vector<row> rows = {
      {"too many outputs", fixture::native_case_zeros(v2_case(1, 1, "")), 7, index, texts.too_many_outputs, "", ""},
      {"file cannot be opened",
       {},
       1,
       [](const std::string& p) { return std::vector<value>{text(p + ".missing/x.qvr")}; },
       texts.opening_file,
       "",
       ""},
      {"bad option", fixture::native_case_zeros(v2_case(1, 1, "")), 1,
       [](const std::string& p) {
         return std::vector<value>{text(p), text("x")};
       },
       texts.bad_option, "", ""},
      {"case beyond the last", fixture::native_case_zeros(v2_case(1, 1, "")), 1, recall(2), texts.reading_qvr_file, "",
       ""},
      {"case without samples", fixture::native_case_zeros(v2_case(0, 3, "")), 1, recall(1), texts.reading_data, "", ""},
      {"short read", fixture::native_case(v2_case(1, 3, ""), fixture::i16_samples({1})), 1, recall(1), std::nullopt,
       texts.short_read_note, ""},
      {"many channels", fixture::native_case_zeros(many), 1, quiet, std::nullopt, texts.many_channels, ""},
      {"VMS format 1", vms_case(1), 1, recall(1), texts.vms_format_1, "", ""},
      {"VMS format -2", vms_case(-2), 1, recall(1), texts.vms_format_minus_2, "", ""},
      // The VMS comment field is stored as blanks; 79 of them are kept.
      {"VMS BITMAP, while listing", bitmap_index, 1, index, texts.vms_format_bitmap,
       "Case  NChan Length  Comment \n   1    1      1; ok \n   2    1      4; " + std::string(79, ' ') + " \n", ""},
      {"bad version word", fixture::bytes().i32(7).fill(40, '\0'), 1, quiet, std::nullopt, "", texts.bad_version},
      {"comment too long", long_comment, 1, quiet, std::nullopt, "", "Comment too long: \n"},
  };
  // Comparing the optional errors whole checks success and failure in one line, and the two output
  // channels are compared even where they must be empty, so a text that moves from one to the
  // other is noticed.
  for (const row& c : rows) {
    SCOPED_TRACE(c.what);
    fixture::temp_file f(c.file);
    const call_result r = run(c.nlhs, c.inputs(f.path()));
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(r.console, c.console);
    EXPECT_EQ(r.standard_output, c.standard_output);
  }
}
