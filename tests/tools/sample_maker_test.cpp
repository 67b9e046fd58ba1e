// make_sample_qvr run as a program: what it writes, recalled through the
// module, holds the values its options ask for; a wrong command line writes
// nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "standin_host.h"

namespace {

using standin::value;

// status is the exit code of the run, or -1 when there is none to report; out is standard output
// only.
struct maker_run {
  int status;
  std::string out;
};

// Wraps an argument in single quotes so that the shell passes it on unchanged. A quote inside
// closes the quoting, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string shell_quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Runs the program through the shell, each argument quoted on its own, so spaces, "%" or an empty
// argument arrive as given. Its messages on standard error are dropped; tests judge by status and
// standard output.
maker_run make(const std::vector<std::string>& args) {
  const char* maker = std::getenv("MAKE_SAMPLE_QVR");
  if (maker == nullptr) throw std::runtime_error("MAKE_SAMPLE_QVR is not set");
  std::string command = shell_quoted(maker);
  for (const std::string& a : args) command += " " + shell_quoted(a);
  command += " 2>/dev/null";
  // -1 lies outside the exit codes 0 to 255, so a run that could not start matches no status a
  // test expects.
  maker_run r{-1, ""};
  std::FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return r;
  char buffer[4096];
  // Reads to the end of the output before pclose, so the program is not cut off in the middle of
  // writing.
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) r.out.append(buffer, n);
  const int status = pclose(p);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// A directory of its own for each test, removed with its contents when the object goes out of
// scope, also when an ASSERT returns early.
class scratch {
 public:
  scratch() {
    // An array, not a pointer to the literal: mkdtemp writes the chosen name over the X's.
    char name[] = "/tmp/sample-maker-XXXXXX";
    if (mkdtemp(name) == nullptr) throw std::runtime_error("mkdtemp");
    path_ = name;
  }
  ~scratch() { std::system(("rm -rf " + shell_quoted(path_)).c_str()); }
  std::string path(const std::string& leaf) const { return path_ + "/" + leaf; }
  // lstat does not follow links, so even a symbolic link that points nowhere counts as present.
  bool holds(const std::string& leaf) const {
    struct stat st;
    return lstat(path(leaf).c_str(), &st) == 0;
  }
  // The names in the directory, hidden ones included but without "." and "..". Each name is what
  // stands before a newline, so empty output gives an empty list.
  std::vector<std::string> listing() const {
    maker_run r{0, ""};
    std::FILE* p = popen(("ls -A " + shell_quoted(path_)).c_str(), "r");
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) r.out.append(buffer, n);
    pclose(p);
    std::vector<std::string> names;
    for (std::size_t at = 0, nl; (nl = r.out.find('\n', at)) != std::string::npos; at = nl + 1)
      names.push_back(r.out.substr(at, nl - at));
    return names;
  }

 private:
  std::string path_;
};

struct recall {
  std::vector<std::size_t> dims;
  std::vector<double> x;
  std::string c, dn, cn;
  double i, ds;
};

// Asks for all six outputs, as the last one, ds, is read from out(5). The fields are filled in the
// order of the struct, not of the outputs: i is output 2, between c and dn. An error from the
// module is thrown, which fails the calling test.
recall recall_case(const std::string& file, double k) {
  const standin::call_result r = standin::call_quivload(6, {value::make_text(file), value::make_scalar(k)});
  if (!r.ok()) throw std::runtime_error(*r.error);
  return {r.out(0).dims,   std::vector<double>(r.out(0).real.begin(), r.out(0).real.end()),
          r.out(1).text,   r.out(3).text,
          r.out(4).text,   r.out(2).real[0],
          r.out(5).real[0]};
}

// args leaves out the file name, which the test appends; wanted is the case to recall, counted
// from 1.
struct recall_row {
  const char* name;
  std::vector<std::string> args;
  double wanted;
  std::vector<std::size_t> dims;
  std::vector<double> x;
  const char* comment;
  const char* channels;
};

// Found by googletest through the argument's type, so a failure shows the row's name.
void PrintTo(const recall_row& row, std::ostream* os) { *os << row.name; }

class Recalled : public testing::TestWithParam<recall_row> {};

// The status is asserted first, since recalling a file that was not made would only throw. Samples
// are compared exactly, without a tolerance.
TEST_P(Recalled, HoldsTheValuesAskedFor) {
  const recall_row& row = GetParam();
  scratch dir;
  std::vector<std::string> args = row.args;
  args.push_back(dir.path("s.qvr"));
  ASSERT_EQ(make(args).status, 0);
  const recall r = recall_case(dir.path("s.qvr"), row.wanted);
  EXPECT_EQ(r.dims, row.dims);
  EXPECT_EQ(r.x, row.x);
  EXPECT_EQ(r.c, row.comment);
  EXPECT_EQ(r.cn, row.channels);
}

// VMS texts come back with their padding: 11 characters and 68 spaces make 79. This must stay
// above recall_rows, which keeps a pointer into the string.
const std::string vms_comment_2 = "case 2 of 2" + std::string(68, ' ');

// k counts from 0 and runs on from channel to channel. Case 3 starts at 200, which in 8 bits is
// 200 - 256 = -56. In the scaled row channel 1 starts at -1 and spans 3, channel 2 starts at -2
// and spans 4.5, each in 65535 steps; channel 2's first sample has k = 2, hence -2 + 2 * 4.5 /
// 65535.
const recall_row recall_rows[] = {
    // Element k of case j holds 100 (j - 1) + k, wrapped to the format.
    {"int16_two_channels", {"-F2", "-C2", "-l3"}, 1, {3, 2}, {0, 1, 2, 3, 4, 5}, "case 1 of 1", "ch1|ch2"},
    {"int8_wraps",
     {"--format=1", "--length", "4", "--cases", "3"},
     3,
     {4, 1},
     {-56, -55, -54, -53},
     "case 3 of 3",
     "ch1"},
    {"scaled_into_each_channels_range",
     {"-F", "-2", "-C2", "-l2"},
     1,
     {2, 2},
     {-1.0, -1.0 + 3.0 / 65535, -2.0 + 2 * 4.5 / 65535, -2.0 + 3 * 4.5 / 65535},
     "case 1 of 1",
     "ch1|ch2"},
    {"float_version_3_realisations",
     {"-F4", "-V3", "-r2", "-C2", "-l2", "-c2"},
     2,
     {2, 2, 2},
     {100, 101, 102, 103, 104, 105, 106, 107},
     "case 2 of 2",
     "ch1|ch2"},
    {"bitmap_every_third",
     {"-F-1", "-l7", "--comment", "bits %k%%"},
     1,
     {7, 1},
     {1, 0, 0, 1, 0, 0, 1},
     "bits 1%",
     "ch1"},
    {"vms_float_runs_padded",
     {"-V1", "-F4", "-C2", "-l3", "-c2"},
     2,
     {3, 2},
     {100, 101, 102, 103, 104, 105},
     vms_comment_2.c_str(),
     "ch1             |ch2             "},
    {"hole_reads_as_zeros", {"-l3", "--samples", "hole"}, 1, {3, 1}, {0, 0, 0}, "case 1 of 1", "ch1"},
    {"sample_file_of_three_cases",
     {},
     2,
     {4, 1, 3},
     {0, 0.5, 1, 1.5, 2, 2.5, 3, 3.5, 4, 4.5, 5, 5.5},
     "three runs",
     "gain"},
};

// The row's name becomes part of the test's name, so it must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Rows, Recalled, testing::ValuesIn(recall_rows),
                         [](const testing::TestParamInfo<recall_row>& i) { return std::string(i.param.name); });

TEST(SampleMaker, NamesDomainAndSeedAsGiven) {
  scratch dir;
  const std::string file = dir.path("n.qvr");
  ASSERT_EQ(make({"-C3", "-l2", "--channel-names", "p1,p2,q3", "--domain", "depth", "--increment", "0.5", "--start",
                  "-2.25", file})
                .status,
            0);
  const recall r = recall_case(file, 1);
  EXPECT_EQ(r.cn, "p1|p2|q3");
  EXPECT_EQ(r.dn, "depth");
  EXPECT_EQ(r.i, 0.5);
  EXPECT_EQ(r.ds, -2.25);
  // The same seed makes the same samples; seed 0 the numbers of no seed.
  const auto random_case = [&](const std::vector<std::string>& seed) {
    std::vector<std::string> args = {"--samples", "random", "-l", "64"};
    args.insert(args.end(), seed.begin(), seed.end());
    args.push_back(file);
    EXPECT_EQ(make(args).status, 0);
    return recall_case(file, 1).x;
  };
  const std::vector<double> unseeded = random_case({});
  EXPECT_EQ(random_case({"--seed", "0"}), unseeded);
  const std::vector<double> seeded = random_case({"--seed", "3"});
  // Without this check, a program that ignored --seed would pass the two equalities.
  EXPECT_NE(seeded, unseeded);
  EXPECT_EQ(random_case({"--seed", "3"}), seeded);
}

TEST(SampleMaker, VmsRunsStartOnBlocksOf512) {
  scratch dir;
  const std::string file = dir.path("v.qvr");
  ASSERT_EQ(make({"-V1", "-C2", "-l300", file}).status, 0);
  struct stat st;
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  // 512 bytes of header block and two runs of 300 two-byte samples: 2560 in all.
  EXPECT_EQ(st.st_size, 512 + 2 * 1024);  // each run of 600 bytes padded to 1024
  const recall r = recall_case(file, 1);
  ASSERT_EQ(r.x.size(), 600u);
  EXPECT_EQ(r.x[299], 299);
  EXPECT_EQ(r.x[300], 300);  // channel 2's first sample, read from its own block
  // The VMS domain name keeps its padding to 8 characters.
  EXPECT_EQ(r.dn, "time    ");
}

TEST(SampleMaker, IndexOffsetsAndAppending) {
  scratch dir;
  const std::string file = dir.path("i.qvr");
  const maker_run first = make({"--cases", "2", "--comment", "r%k", "-l1", "--offset", file});
  EXPECT_EQ(first.status, 0);
  // Each case: 61 bytes of header (32 before the comment, 4 + 2 of it, a
  // name of 4 + 3, the range 16), then 2 of data; case 2's block at 63 + 61.
  EXPECT_EQ(first.out, "data_offset=124\n");
  // The added case is third in the file but first of its run, so its samples are 0 and 1, not 200
  // and 201.
  ASSERT_EQ(make({"-a", "--comment", "added", "-l2", file}).status, 0);
  const standin::call_result index = standin::call_quivload(2, {value::make_text(file), value::make_text("q")});
  ASSERT_TRUE(index.ok()) << *index.error;
  EXPECT_EQ(index.out(0).real, std::vector<double>{3});
  EXPECT_EQ(index.out(1).text, "  1: r1|  2: r2|  3: added");
  // The cases of each run count from 1: the one added is the first of its run.
  EXPECT_EQ(recall_case(file, 3).x, (std::vector<double>{0, 1}));

  // A failure at the file gives status 1, where a wrong command line gives 2; appending must not
  // create the file.
  EXPECT_EQ(make({"--append", dir.path("none.qvr")}).status, 1);
  EXPECT_FALSE(dir.holds("none.qvr"));
  // Zero cases is a valid request and leaves a file of no bytes.
  ASSERT_EQ(make({"--cases", "0", dir.path("empty.qvr")}).status, 0);
  struct stat st;
  ASSERT_EQ(stat(dir.path("empty.qvr").c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 0);
}

TEST(SampleMaker, WrongCommandLinesWriteNothing) {
  scratch dir;
  // The rows use relative names, so whatever a run wrote by mistake would land here, where
  // listing() finds it. MAKE_SAMPLE_QVR must therefore not be a path relative to the old
  // directory.
  ASSERT_EQ(chdir(dir.path("").c_str()), 0);
  // Among the less plain rows, 1e39 is beyond the range of a float, two names meet one or 70
  // channels, and after "--" the word --help is no longer an option.
  const std::vector<std::vector<std::string>> rows = {
      {"--help-me"},
      {"--bogus", "a.qvr"},
      {"-x", "a.qvr"},
      {"--format", "3", "a.qvr"},
      {"-l", "-1", "a.qvr"},
      {"-l", "1e3", "a.qvr"},
      {"-V1", "-C10", "a.qvr"},
      {"-r2", "a.qvr"},
      {"a.qvr", "b.qvr"},
      {},
      {"--", "--help"},
      {"--samples", "sine", "a.qvr"},
      {"--append=yes", "a.qvr"},
      {"-V", "4", "a.qvr"},
      {"a.qvr", "-c"},
      {"--channel-names", "a,b", "a.qvr"},
      {"-C70", "--channel-names", "a,b", "a.qvr"},
      {"--increment", "fast", "a.qvr"},
      {"--start", "1e39", "a.qvr"},
      {"--seed", "-1", "a.qvr"},
      {"--domain", std::string(64, 'd'), "a.qvr"},
  };
  for (const std::vector<std::string>& args : rows) EXPECT_EQ(make(args).status, 2) << testing::PrintToString(args);
  const maker_run help = make({"--help"});
  EXPECT_EQ(help.status, 0);
  // rfind from position 0 can match only at the start, so this tests the first line of the help.
  EXPECT_EQ(help.out.rfind("Usage: make_sample_qvr [OPTION]... FILE.qvr\n", 0), 0u);
  // A shortened long option is accepted while it fits only one.
  EXPECT_EQ(make({"--hel"}).status, 0);
  EXPECT_EQ(make({"--he", "a.qvr"}).status, 2);  // --header-version or --help
  EXPECT_EQ(dir.listing(), std::vector<std::string>{});
  // Leaves the directory before scratch removes it, so later tests do not run in one that is gone.
  ASSERT_EQ(chdir("/"), 0);
}

}  // namespace
