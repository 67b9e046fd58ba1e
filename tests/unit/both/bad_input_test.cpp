// Damaged and hostile input, and every error a call can end in: for each row
// of the table in bad_input_rows.h, what the user sees. docs/bad-input.md
// lists the rows by name.
#include <sys/stat.h>
#include <unistd.h>

#include "bad_input_rows.h"
#include "test_helpers.h"

using namespace host_test;
using namespace bad_inputs;

namespace {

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
  const call_result r = call_quivload(c.nlhs, inputs_of(c, f.path()), options_of(c));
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

// What is not a regular file is refused as a file that cannot be opened,
// at once: a FIFO no one writes to would otherwise hold the call for good,
// and a device would be read as if it were a file. A pipe is read forward
// (below).
TEST(BadInputFiles, NotARegularFile) {
  const std::string fifo = ::testing::TempDir() + "quivload_fifo_" + std::to_string(getpid()) + ".qvr";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {fifo, std::string("/dev/zero")}) {
    SCOPED_TRACE(path);
    for (const std::vector<value>& inputs : {std::vector<value>{text(path)}, {text(path), number(1)}}) {
      const call_result r = run(1, inputs);
      EXPECT_EQ(r.error, texts.opening_file);
      EXPECT_EQ(r.standard_output, "");
      EXPECT_EQ(r.console, "");
    }
  }
  unlink(fifo.c_str());
}

// A pipe, as a shell's | gives one and /dev/stdin names it, is read forward
// to its end: an index and a recall give what they give of the same bytes
// in a file.
TEST(BadInputFiles, APipeIsReadForward) {
  const fixture::bytes bytes = good_then(good_case());
  fixture::temp_file f(bytes);
  const auto through_a_pipe = [&](int nlhs, const std::vector<value>& more) {
    int ends[2];
    EXPECT_EQ(pipe(ends), 0);
    const std::string data = bytes.str();
    EXPECT_EQ(write(ends[1], data.data(), data.size()), static_cast<ssize_t>(data.size()));
    close(ends[1]);
    std::vector<value> inputs{text("/proc/self/fd/" + std::to_string(ends[0]))};
    inputs.insert(inputs.end(), more.begin(), more.end());
    const call_result r = run(nlhs, inputs);
    close(ends[0]);
    return r;
  };
  for (const std::vector<value>& more : {std::vector<value>{}, {number(2)}}) {
    std::vector<value> inputs{text(f.path())};
    inputs.insert(inputs.end(), more.begin(), more.end());
    const call_result want = run(2, inputs);
    const call_result got = through_a_pipe(2, more);
    ASSERT_FALSE(want.error.has_value());
    EXPECT_EQ(got.error, want.error);
    EXPECT_EQ(got.standard_output, want.standard_output);
    ASSERT_EQ(got.outputs.size(), want.outputs.size());
    for (std::size_t k = 0; k < want.outputs.size(); ++k) {
      SCOPED_TRACE(testing::Message() << "output " << k + 1);
      ASSERT_EQ(got.outputs[k].has_value(), want.outputs[k].has_value());
      if (want.outputs[k]) expect_same(*got.outputs[k], *want.outputs[k]);
    }
  }
  // A case beyond the last: the whole pipe read, then the same error.
  const call_result beyond = through_a_pipe(2, {number(3)});
  EXPECT_TRUE(beyond.error.has_value());
  EXPECT_EQ(beyond.error, run(2, {text(f.path()), number(3)}).error);
}
