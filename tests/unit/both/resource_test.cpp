// What a call that ends in an error leaves behind: no open descriptor, no
// misuse of the host, and nothing a later call would trip over. Memory from
// mxCalloc that the call still held is the host's to reclaim, as MATLAB
// does, so it may remain at the error; streams may not. Leaks of malloc
// memory are the sanitizer and valgrind runs' to find.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "bad_input_rows.h"
#include "test_helpers.h"

using namespace host_test;
using bad_inputs::bad_input;
using bad_inputs::plain_case;

namespace {

int open_descriptors() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (readdir(d) != nullptr) ++n;
    closedir(d);
  }
  return n;
}

// A call that must work in full after any error.
void expect_sound_call_after(const char* what) {
  SCOPED_TRACE(testing::Message() << "sound call after: " << what);
  const fixture::temp_file f(plain_case("after").append(plain_case("last")));
  const call_result recalled = run(6, {text(f.path()), number(2)});
  ASSERT_TRUE(recalled.ok()) << *recalled.error;
  EXPECT_EQ(recalled.out(0).real, (std::vector<double>{5, -6}));
  EXPECT_EQ(recalled.out(1).text, "last");
  const call_result listed = run(2, {text(f.path()), text("q")});
  ASSERT_TRUE(listed.ok()) << *listed.error;
  EXPECT_EQ(listed.out(1).text, "  1: after|  2: last");
}

}  // namespace

// Every row of the table that ends in an error.
TEST(Resources, EveryErrorLeavesNoStreamAndNoStaleState) {
  for (const bad_input& c : bad_inputs::rows()) {
    if (!c.error) continue;
    SCOPED_TRACE(c.name);
    const fixture::temp_file f(c.bytes);
    const int before = open_descriptors();
    const call_result r = call_quivload(c.nlhs, bad_inputs::inputs_of(c, f.path()), bad_inputs::options_of(c));
    EXPECT_EQ(open_descriptors(), before);
    EXPECT_EQ(r.error, c.error) << "not the error this row is about";
    EXPECT_EQ(r.descriptors_leaked, 0);
    EXPECT_TRUE(r.faults.empty()) << r.faults.front();
    expect_sound_call_after(c.name.c_str());
  }
}

TEST(Resources, NamesThatOpenNothing) {
  const std::string missing = std::filesystem::temp_directory_path().string() + "/quivload-no-such-dir/none.qvr";
  for (const std::string& name : {missing, std::filesystem::temp_directory_path().string()}) {
    SCOPED_TRACE(name);
    const int before = open_descriptors();
    const call_result r = run(1, {text(name), number(1)});
    EXPECT_EQ(open_descriptors(), before);
    EXPECT_TRUE(r.error.has_value());
    expect_sound_call_after(name.c_str());
  }
}

// Root reads any file whatever its permissions, so this needs an ordinary user,
// or root without the capabilities that override them.
TEST(Resources, UnreadableFile) {
  if (fixture::permissions_ignored()) GTEST_SKIP() << "this process reads files whatever their permissions";
  const fixture::temp_file f(plain_case());
  ASSERT_EQ(chmod(f.path().c_str(), 0), 0);
  const int before = open_descriptors();
  const call_result r = run(1, {text(f.path())});
  EXPECT_EQ(open_descriptors(), before);
  EXPECT_TRUE(r.error.has_value());
  expect_sound_call_after("unreadable file");
}
