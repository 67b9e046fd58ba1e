// What a call that ends in an error leaves behind: no open descriptor, no
// misuse of the host, and nothing a later call would trip over. Memory from
// mxCalloc that the call still held is the host's to reclaim, as MATLAB
// does, so it may remain at the error; streams may not. Leaks of malloc
// memory are the sanitizer and valgrind runs' to find.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "test_helpers.h"

using namespace host_test;

namespace {

int open_descriptors() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (readdir(d) != nullptr) ++n;
    closedir(d);
  }
  return n;
}

fixture::native_header header(std::int32_t nchan, std::int32_t length, std::int32_t format,
                              const std::string& comment = "c") {
  fixture::native_header h;
  h.nchan = nchan;
  h.length = length;
  h.format = format;
  h.comment = comment;
  h.domain_name = "t";
  return h;
}

fixture::bytes sound_case(const std::string& comment = "c") {
  return fixture::native_case(header(1, 2, 2, comment), fixture::i16_samples({5, -6}));
}

fixture::bytes vms_case(std::int32_t format) {
  fixture::vms_header h;
  h.format = format;
  h.length = 4;
  return fixture::encode(h).fill(512, '\0');
}

// A case whose block alone takes `bytes` bytes of data, all present.
fixture::bytes big_case(std::int32_t bytes) { return fixture::native_case_zeros(header(1, bytes, 1)); }

// Many cases with long comments: the comment list outgrows a small host.
fixture::bytes long_comment_cases() {
  fixture::bytes b;
  for (int i = 0; i < 8; ++i) b.append(sound_case(std::string(200, 'x')));
  return b;
}

struct error_case {
  const char* what;
  fixture::bytes file;
  int nlhs;
  std::vector<value> tail;  // inputs after the file name
  std::size_t allocation_limit;  // the host's largest allocation
  std::string error;
  bool name_number = false;  // a number in place of the file name
};


const std::string out_of_memory = "Out of memory.";  // the host's own

constexpr std::size_t plenty = std::size_t{64} << 20;

std::vector<error_case> error_cases() {
  const fixture::bytes two = sound_case("a").append(sound_case("b"));
  return {
      {"more than six outputs", two, 7, {number(1)}, plenty,
       texts.too_many_outputs},
      {"name that is not text", {}, 1, {}, plenty, texts.name_not_text, true},
      {"option neither v nor q", two, 2, {text("x")}, plenty,
       texts.bad_option},
      {"case number 0", two, 1, {number(0)}, plenty, texts.case_zero},
      {"case beyond the last", two, 6, {number(3)}, plenty, texts.reading_qvr_file},
      {"case behind a rejected header", fixture::bytes(two).i32(9), 1, {number(3)}, plenty, texts.reading_qvr_file},
      {"three inputs", two, 1, {number(1), number(1)}, plenty, texts.reading_qvr_file},
      {"no data to read", fixture::encode(header(1, 4, 2)), 1, {number(1)}, plenty, texts.reading_data},
      {"case without samples", fixture::native_case_zeros(header(0, 4, 2)), 1, {number(1)}, plenty, texts.reading_data},
      {"case too large", fixture::encode(header(2147483647, 2147483647, 4)), 1, {number(1)}, plenty,
       texts.case_too_large},
      {"VMS format 1 in a verbose index", sound_case().append(vms_case(1)), 2, {text("v")}, plenty,
       texts.vms_format_1},
      {"VMS format -2 recalled", vms_case(-2), 1, {number(1)}, plenty,
       texts.vms_format_minus_2},
      {"VMS BITMAP passed on the way", vms_case(-1).append(sound_case()), 1, {number(2)}, plenty,
       texts.vms_format_bitmap},
      // The host runs out of memory at an allocation the call makes.
      {"option text beyond the host", two, 1, {text(std::string(4096, 'v'))}, 1024, out_of_memory},
      {"output array beyond the host", big_case(4096), 1, {number(1)}, 16 * 1024, out_of_memory},
      {"channel-name text beyond the host", two, 5, {number(1)}, 4096, out_of_memory},
  };
}

// Allocations the host may refuse in the middle of a scan, where the file
// would be open: the sample buffer and the comment list.
std::vector<error_case> open_file_allocations() {
  return {
      {"sample buffer beyond the host", big_case(4096), 1, {number(1)}, 1024, out_of_memory},
      {"comment list beyond the host", long_comment_cases(), 2, {}, 1024, out_of_memory},
  };
}

// A call that must work in full after any error.
void expect_sound_call_after(const char* what) {
  SCOPED_TRACE(testing::Message() << "sound call after: " << what);
  const fixture::temp_file f(sound_case("after").append(sound_case("last")));
  const call_result recalled = run(6, {text(f.path()), number(2)});
  ASSERT_TRUE(recalled.ok()) << *recalled.error;
  EXPECT_EQ(recalled.out(0).real, (std::vector<double>{5, -6}));
  EXPECT_EQ(recalled.out(1).text, "last");
  const call_result listed = run(2, {text(f.path()), text("q")});
  ASSERT_TRUE(listed.ok()) << *listed.error;
  EXPECT_EQ(listed.out(1).text, "  1: after|  2: last");
}

void expect_no_trace_of(const error_case& c) {
  SCOPED_TRACE(c.what);
  const fixture::temp_file f(c.file);
  std::vector<value> inputs = {c.name_number ? number(1) : text(f.path())};
  inputs.insert(inputs.end(), c.tail.begin(), c.tail.end());
  standin::call_options options = test_options();
  options.allocation_limit = c.allocation_limit;

  const int before = open_descriptors();
  const call_result r = call_quivload(c.nlhs, inputs, options);
  EXPECT_EQ(open_descriptors(), before);
  EXPECT_EQ(r.error, c.error) << "not the error this row is about";
  EXPECT_EQ(r.descriptors_leaked, 0);
  EXPECT_TRUE(r.faults.empty()) << r.faults.front();
  expect_sound_call_after(c.what);
}

}  // namespace

TEST(Resources, EveryErrorLeavesNoStreamAndNoStaleState) {
  for (const error_case& c : error_cases()) expect_no_trace_of(c);
}

TEST(Resources, HostOutOfMemoryWhileTheFileIsOpen) {
  for (const error_case& c : open_file_allocations()) expect_no_trace_of(c);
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
  const fixture::temp_file f(sound_case());
  ASSERT_EQ(chmod(f.path().c_str(), 0), 0);
  const int before = open_descriptors();
  const call_result r = run(1, {text(f.path())});
  EXPECT_EQ(open_descriptors(), before);
  EXPECT_TRUE(r.error.has_value());
  expect_sound_call_after("unreadable file");
}
