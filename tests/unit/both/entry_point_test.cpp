// The call forms of quivload: modes chosen from the inputs, the option and
// case-number handling, which outputs are assigned, the error each row of
// the table in bad_input_rows.h ends in, and the file names a call opens.
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>

#include "bad_input_rows.h"
#include "test_helpers.h"

using namespace host_test;
using bad_inputs::sample_case;
using bad_inputs::two_cases_then_bad_version;

namespace {

// Like an ordinary test call, but with the choice of how the host's text fetch treats a text too
// long for the buffer: it copies nothing, or it copies what fits. Code that reads the buffer after
// a failed fetch would behave differently under the two, so callers run both.
call_result run_with(bool copy_nothing, int nlhs, const std::vector<value>& inputs) {
  standin::call_options options = test_options();
  options.copy_nothing_when_text_too_long = copy_nothing;
  call_result r = call_quivload(nlhs, inputs, options);
  expect_clean(r);
  return r;
}

// Adds a directory that does not exist to a temporary file's path, so opening fails whether or not
// that file is still there. The sum is a new string and outlives f.
std::string missing_path() {
  fixture::temp_file f(std::string{});
  return f.path() + ".absent/none.qvr";
}

}  // namespace

// With no inputs the help comes before the check on the number of outputs: 7 and 20 are more than
// a call with inputs may ask for, yet they are no error here.
TEST(EntryPoint, NoInputPrintsHelpAndAssignsNothing) {
  for (int nlhs : {0, 1, 6, 7, 20}) {
    SCOPED_TRACE(nlhs);
    const call_result r = run(nlhs, {});
    ASSERT_TRUE(r.ok()) << *r.error;
    EXPECT_NE(r.console, "");
    EXPECT_EQ(r.standard_output, "");
    for (const auto& o : r.outputs) EXPECT_FALSE(o.has_value());
  }
}

TEST(EntryPoint, OptionsChooseTheIndexWhateverTheHostsTextFetch) {
  fixture::temp_file f(sample_case(1, "a").append(sample_case(2, "b")));
  for (bool copy_nothing : {false, true}) {
    SCOPED_TRACE(copy_nothing ? "text fetch copies nothing when too long" : "text fetch truncates");
    const call_result brief = run_with(copy_nothing, 2, {text(f.path())});
    const call_result v = run_with(copy_nothing, 2, {text(f.path()), text("v")});
    const call_result verbose = run_with(copy_nothing, 2, {text(f.path()), text("verbose")});
    const call_result q = run_with(copy_nothing, 2, {text(f.path()), text("q")});
    const call_result quiet = run_with(copy_nothing, 2, {text(f.path()), text("quiet")});
    // The option changes only what is printed. All five forms must give the same count and the
    // same comment list.
    for (const call_result* r : {&brief, &v, &verbose, &q, &quiet}) {
      ASSERT_TRUE(r->ok()) << *r->error;
      EXPECT_EQ(r->out(0).real, std::vector<double>{2.0});
      EXPECT_EQ(r->out(1).text, "  1: a|  2: b");
    }
    // rfind with position 0 can match only at the start, so this asks whether the console begins
    // with the text.
    EXPECT_EQ(brief.console.rfind("Case", 0), 0u) << brief.console;
    EXPECT_EQ(v.console.rfind("\nCase number = 1; QVR Version: 2;", 0), 0u) << v.console;
    EXPECT_NE(v.console.find("\nCase number = 2;"), std::string::npos) << v.console;
    EXPECT_EQ(verbose.console, v.console);
    EXPECT_EQ(q.console, "");
    EXPECT_EQ(quiet.console, "");

    // Options are matched whole and by case: a capital or a leading blank is refused. An empty
    // text is a bad option too, unlike a missing one, and nothing is listed before the error.
    for (const char* option : {"V", "x", "", "Q", " v"}) {
      SCOPED_TRACE(option);
      const call_result bad = run_with(copy_nothing, 2, {text(f.path()), text(option)});
      EXPECT_EQ(bad.error, texts.bad_option);
      EXPECT_EQ(bad.console, "");
    }
  }
}

TEST(EntryPoint, CaseNumberIsTruncatedTowardZero) {
  fixture::temp_file f(two_cases_then_bad_version());
  const struct {
    double number;
    double sample;
  } rows[] = {{1.0, 11}, {1.999, 11}, {2.0, 22}, {2.9, 22}};
  // The samples 11 and 22 tell the two cases apart. Truncation, not rounding, makes 1.999 case 1
  // and 2.9 case 2. The bad header after case 2 is not reached, hence the empty standard output.
  for (const auto& c : rows) {
    SCOPED_TRACE(c.number);
    const call_result r = run(2, {text(f.path()), number(c.number)});
    ASSERT_TRUE(r.ok()) << *r.error;
    EXPECT_EQ(r.out(0).real, std::vector<double>{c.sample});
    EXPECT_EQ(r.out(1).text, c.sample == 11 ? "a" : "b");
    EXPECT_EQ(r.console, "");
    EXPECT_EQ(r.standard_output, "");
  }
}

TEST(EntryPoint, NumbersThatNameNoCaseReadTheWholeFile) {
  // The bad version word after the two cases works as a marker: its message on standard output
  // proves that the scan went past both cases and took neither for the wanted one.
  fixture::temp_file f(two_cases_then_bad_version());
  const double inf = std::numeric_limits<double>::infinity();
  // 2^32 + 1 and 2^32 + 2 lie outside the 32-bit range: they must not wrap
  // round to cases 1 and 2.
  for (double n :
       {-1.0, -2.5, -2147483648.0, std::nan(""), 1e10, -1e10, 2147483648.0, 4294967297.0, 4294967298.0, inf, -inf}) {
    SCOPED_TRACE(n);
    const call_result r = run(1, {text(f.path()), number(n)});
    EXPECT_EQ(r.error, texts.reading_qvr_file);
    EXPECT_EQ(r.standard_output, texts.bad_version);
    EXPECT_EQ(r.console, "");
  }
}

TEST(EntryPoint, ThreeInputsReadTheWholeFileAsARecallOfNoCase) {
  fixture::temp_file f(two_cases_then_bad_version());
  // With three inputs or more, those after the name are not interpreted. The number 1 recalls
  // nothing, "q" does not choose an index, and "x" is not reported as a bad option.
  const std::vector<std::vector<value>> tails = {
      {number(1), number(1)}, {text("v"), text("x")}, {number(2), text("q")}, {text("q"), number(1), number(2)}};
  for (const auto& tail : tails) {
    std::vector<value> inputs = {text(f.path())};
    inputs.insert(inputs.end(), tail.begin(), tail.end());
    SCOPED_TRACE(inputs.size());
    const call_result r = run(2, inputs);
    EXPECT_EQ(r.error, texts.reading_qvr_file);
    EXPECT_EQ(r.standard_output, texts.bad_version);
    EXPECT_EQ(r.console, "");
  }
}

TEST(EntryPoint, CaseNumberThatTruncatesToZero) {
  fixture::temp_file f(two_cases_then_bad_version());
  // All four become zero once truncated, -0.5 included, and zero has an error of its own, unlike
  // -1, which is searched for through the whole file. The empty standard output shows that the
  // scan did not get as far as the bad header.
  for (double n : {0.0, 0.5, -0.5, -0.0}) {
    SCOPED_TRACE(n);
    const call_result r = run(6, {text(f.path()), number(n)});
    EXPECT_EQ(r.error, texts.case_zero);
    EXPECT_EQ(r.standard_output, "");
  }
}

TEST(EntryPoint, FirstInputMustBeText) {
  fixture::temp_file f(sample_case(1, "a"));
  // The second value holds the character codes of "foo" as plain numbers: the type of the input
  // decides, not whether its values could be read as letters. The last is an empty numeric matrix.
  const std::vector<value> not_text = {number(1), value::make_matrix({1, 3}, {102, 111, 111}),
                                       value::make_matrix({0, 0}, {})};
  for (const value& first : not_text) {
    SCOPED_TRACE(first.numel());
    EXPECT_EQ(run(1, {first}).error, texts.name_not_text);
    EXPECT_EQ(run(2, {first, number(1)}).error, texts.name_not_text);
  }
}

TEST(EntryPoint, OrderOfTheChecks) {
  fixture::temp_file f(sample_case(1, "a"));
  const std::string absent = missing_path();
  // Too many outputs comes before the open; the open before the option.
  EXPECT_EQ(run(7, {text(absent)}).error, texts.too_many_outputs);
  EXPECT_EQ(run(7, {text(f.path())}).error, texts.too_many_outputs);
  EXPECT_EQ(run(7, {text(f.path()), number(1)}).error, texts.too_many_outputs);
  // Each of these calls has two faults, a file that cannot be opened and a second input that would
  // be refused. The error named is that of the open.
  EXPECT_EQ(run(1, {text(absent), text("x")}).error, texts.opening_file);
  EXPECT_EQ(run(1, {text(absent), text("")}).error, texts.opening_file);
  EXPECT_EQ(run(1, {text(absent), number(0)}).error, texts.opening_file);
}

TEST(EntryPoint, OutputsAssignedInEachMode) {
  fixture::temp_file f(two_cases_then_bad_version());

  // Index mode assigns outputs 1 and 2 only, however many are asked for.
  for (int nlhs : {0, 1, 2, 3, 6}) {
    SCOPED_TRACE(nlhs);
    const call_result r = run(nlhs, {text(f.path()), text("q")});
    ASSERT_TRUE(r.ok()) << *r.error;
    EXPECT_EQ(r.out(0).real, std::vector<double>{2.0});
    for (std::size_t k = 0; k < r.outputs.size(); ++k) {
      EXPECT_EQ(r.outputs[k].has_value(), k == 0 || k == 1) << "output " << k + 1;
    }
    // Output 2 has a slot to look at only when the call asked for it.
    if (nlhs >= 2) {
      EXPECT_EQ(r.out(1).text, "  1: a|  2: b");
    }
  }

  // A recall assigns output 1 even when no output is asked for, and up to
  // the number asked for beyond it.
  for (int nlhs : {0, 1, 2, 3, 4, 5, 6}) {
    SCOPED_TRACE(nlhs);
    const call_result r = run(nlhs, {text(f.path()), number(2)});
    ASSERT_TRUE(r.ok()) << *r.error;
    EXPECT_EQ(r.out(0).real, std::vector<double>{22.0});
    // Starts at the second slot, as output 1 was checked above, and covers as many slots as the
    // call provided.
    for (std::size_t k = 1; k < r.outputs.size(); ++k) EXPECT_TRUE(r.outputs[k].has_value()) << k + 1;
    if (nlhs == 6) {
      EXPECT_EQ(r.out(1).text, "b");
      EXPECT_EQ(r.out(2).real, std::vector<double>{1.0});
      EXPECT_EQ(r.out(3).text, "t");
      EXPECT_EQ(r.out(4).text, "ch");
      EXPECT_EQ(r.out(5).real, std::vector<double>{0.0});
    }
  }
}

// Every row of the table that ends in an error.
TEST(EntryPoint, ErrorsOfACall) {
  for (const bad_inputs::bad_input& c : bad_inputs::rows()) {
    // The table also holds rows that end without an error; this test is about the errors alone.
    if (!c.error) continue;
    SCOPED_TRACE(c.name);
    fixture::temp_file f(c.bytes);
    // Each row brings its own host options, so the call goes straight to call_quivload and the
    // check for a clean finish is made here.
    const call_result r = call_quivload(c.nlhs, bad_inputs::inputs_of(c, f.path()), bad_inputs::options_of(c));
    expect_clean(r);
    EXPECT_EQ(r.error, c.error);
  }
}

namespace {

// A directory for files with long names, removed with everything in it.
class name_dir {
 public:
  name_dir() {
    // mkdtemp writes the final name over the six X's, so this must be a writable array and not a
    // pointer to a literal. The result is always 14 characters long, which leaves room for the
    // shortest path the test builds.
    char pattern[] = "/tmp/qlnXXXXXX";
    if (mkdtemp(pattern) == nullptr) throw std::runtime_error("cannot make a directory");
    path_ = pattern;
  }
  ~name_dir() { std::filesystem::remove_all(path_); }
  // A copy would remove the directory in its destructor while the other object still used it.
  name_dir(const name_dir&) = delete;
  name_dir& operator=(const name_dir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// ASSERT_NE needs a function returning void, and on failure it leaves this function only; the
// caller goes on.
void write_file(const std::string& path, const fixture::bytes& b) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  std::fwrite(b.str().data(), 1, b.size(), f);
  std::fclose(f);
}

}  // namespace

TEST(EntryPoint, FileNamesAreOpenedWhole) {
  for (std::size_t length : {79u, 80u, 81u, 300u}) {
    SCOPED_TRACE(length);
    name_dir dir;
    // The name of the file to open: the directory, then a subdirectory name
    // of up to 200 letters, then the file's own name making up the length.
    std::string path = dir.path() + "/";
    const std::size_t rest = length - path.size();
    std::string name;
    // A single name may not exceed 255 bytes on common file systems, so a long path needs a
    // subdirectory. For 300, the directory and slash take 15 and leave 285: 200 for sub, one for
    // the slash and 84 for the file name. For 79, the 64 left fit in one name.
    if (rest > 200) {
      const std::string sub(200, 'd');
      std::filesystem::create_directory(path + sub);
      name = sub + "/" + std::string(rest - 201, 'f');
    } else {
      name = std::string(rest, 'f');
    }
    path += name;
    ASSERT_EQ(path.size(), length);
    write_file(path, sample_case(1, "whole").append(sample_case(2, "name")));
    // Decoys under the name cut to 78 and 79 characters: a name cut short
    // would open one of them (one case each) instead.
    for (std::size_t cut : {78u, 79u}) {
      // The strict comparison protects the real file: at length 79 a cut to 79 is the path itself,
      // and the decoy would overwrite it.
      if (cut < length) write_file(path.substr(0, cut), sample_case(3, "cut"));
    }
    for (bool copy_nothing : {false, true}) {
      const call_result r = run_with(copy_nothing, 2, {text(path), text("q")});
      ASSERT_TRUE(r.ok()) << *r.error;
      // Two cases mean the full name was opened, as a decoy holds one case with the comment "cut".
      EXPECT_EQ(r.out(0).real, std::vector<double>{2.0});
      EXPECT_EQ(r.out(1).text, "  1: whole|  2: name");
    }
  }
}
