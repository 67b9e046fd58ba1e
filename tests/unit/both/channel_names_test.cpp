// Recall outputs 2 to 6: comment, increment, domain name, the channel-name
// text and the start.
#include <cstdint>

#include "test_helpers.h"

using namespace host_test;

namespace {

// One sample per channel is enough here, since these tests look at header values. A length of 0
// would leave no data, and the recall would end in an error instead.
fixture::native_header one_sample_case(std::int32_t nchan, std::vector<std::string> names) {
  fixture::native_header h;
  h.nchan = nchan;
  h.length = 1;
  h.names = std::move(names);
  return h;
}

std::vector<std::string> numbered_names(int n, const std::string& stem) {
  std::vector<std::string> v;
  for (int k = 0; k < n; ++k) v.push_back(stem + std::to_string(k));
  return v;
}

std::string joined(const std::vector<std::string>& names) {
  std::string s;
  // No names give an empty text, and n names give n - 1 bars even when the names are empty: two
  // empty names join to "|".
  for (std::size_t k = 0; k < names.size(); ++k) s += (k == 0 ? "" : "|") + names[k];
  return s;
}

}  // namespace

TEST(ChannelNames, JoinedByBarsInChannelOrder) {
  const std::vector<std::string> n64 = numbered_names(64, "chan");
  std::vector<std::string> longest;
  // 78 letters and a digit make 79 characters. The letter repeats every 26 channels and the digit
  // every 10, so no two of the 64 names are alike and a swap would show.
  for (int k = 0; k < 64; ++k) longest.push_back(std::string(78, 'a' + k % 26) + static_cast<char>('0' + k % 10));
  struct row {
    const char* what;
    std::int32_t nchan;
    std::vector<std::string> names;
    std::string expected;
  };
  const std::vector<row> rows = {
      {"three names", 3, {"a", "b", "c"}, "a|b|c"},
      {"two empty names", 2, {"", ""}, "|"},
      {"one name", 1, {"pressure"}, "pressure"},
      {"64 names", 64, n64, joined(n64)},
      {"65 channels store one name", 65, {"ensemble"}, "ensemble"},
      {"64 names of 79 characters", 64, longest, joined(longest)},
  };
  // A first case of 64 channels fills every name slot, so that a later case
  // shows only the names it stores itself.
  fixture::native_header filler = one_sample_case(64, numbered_names(64, "old"));
  for (const row& c : rows) {
    SCOPED_TRACE(c.what);
    fixture::bytes file = fixture::native_case_zeros(filler);
    file.append(fixture::native_case_zeros(one_sample_case(c.nchan, c.names)));
    fixture::temp_file f(file);
    // Five outputs are asked for because the channel-name text is the fifth, at index 4. The
    // wanted case is the second, behind the filler, so an "old" name in the text would have come
    // from the case before.
    const call_result r = run(5, {text(f.path()), number(2)});
    ASSERT_TRUE(r.ok()) << *r.error;
    EXPECT_TRUE(r.out(4).is_text);
    EXPECT_EQ(r.out(4).text, c.expected);
  }
  // 64 names of 79 characters and 63 bars: 5056 + 63 = 5119. This makes sure that the longest row
  // really has the length it is meant to test.
  EXPECT_EQ(joined(longest).size(), 5119u);
}

TEST(ChannelNames, CaseWithoutChannelsHasNoSamplesToRecall) {
  // With nchan 0 the channel-name text would be empty, but such a case has
  // no data, so its recall ends before any output is made.
  fixture::native_header h = one_sample_case(0, {});
  fixture::temp_file f(fixture::native_case_zeros(h));
  const call_result r = run(5, {text(f.path()), number(1)});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(*r.error, texts.reading_data);
  // An error must leave every output unassigned, the comment and the other header values included.
  for (const auto& o : r.outputs) EXPECT_FALSE(o.has_value());
}

TEST(RecallOutputs, HeaderValuesOfTheWantedCase) {
  // The first case differs from the wanted one in each value checked below, so a value left over
  // from a case passed over can't go unnoticed.
  fixture::native_header first = one_sample_case(1, {"first"});
  first.comment = "not this one";
  first.domain_name = "Depth";
  first.incr = 2.0f;
  first.start = 9.0f;
  fixture::native_header h = one_sample_case(2, {"u", "v"});
  h.comment = "wind | gusts";
  h.domain_name = "Time (s)";
  h.incr = 0.1f;
  h.start = -1.25e-3f;
  fixture::bytes file = fixture::native_case_zeros(first);
  file.append(fixture::native_case_zeros(h));
  fixture::temp_file f(file);

  const call_result r = run(6, {text(f.path()), number(2)});
  ASSERT_TRUE(r.ok()) << *r.error;
  // A bar in a comment comes back as it is; in a recall the comment has no number and no
  // separator.
  EXPECT_EQ(r.out(1).text, "wind | gusts");
  EXPECT_TRUE(r.out(1).is_text);
  EXPECT_EQ(r.out(2).dims, (std::vector<std::size_t>{1, 1}));
  // The stored value is a 32-bit float, and widening it to double is exact, so equality without a
  // tolerance is right here.
  EXPECT_EQ(r.out(2).real, std::vector<double>{static_cast<double>(0.1f)});
  EXPECT_NE(r.out(2).real[0], 0.1);  // widened from the stored float, not rounded to it
  EXPECT_EQ(r.out(3).text, "Time (s)");
  EXPECT_TRUE(r.out(3).is_text);
  EXPECT_EQ(r.out(4).text, "u|v");
  EXPECT_EQ(r.out(5).dims, (std::vector<std::size_t>{1, 1}));
  EXPECT_EQ(r.out(5).real, std::vector<double>{static_cast<double>(-1.25e-3f)});
  EXPECT_EQ(r.console, "");
}

TEST(RecallOutputs, EmptyTextsStayEmpty) {
  fixture::temp_file f(fixture::native_case_zeros(one_sample_case(1, {""})));
  const call_result r = run(5, {text(f.path()), number(1)});
  ASSERT_TRUE(r.ok()) << *r.error;
  // Indexes 1, 3 and 4 are outputs 2, 4 and 5, the texts; output 3 is the numeric increment and is
  // left out.
  for (std::size_t k : {1u, 3u, 4u}) {
    SCOPED_TRACE(k + 1);
    EXPECT_TRUE(r.out(k).is_text);
    EXPECT_EQ(r.out(k).text, "");
  }
}
