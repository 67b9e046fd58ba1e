// The index listings of release V05-05, verbose and brief, byte for byte.
#include "../both/listing_helpers.h"

using namespace host_test;

namespace {

// Starts from the version-2 case of the shared helpers and turns it into version 3. The
// realisations come first in the arguments, so v3_case(2, 1, 5, "") is two realisations of one
// channel of five samples.
fixture::native_header v3_case(std::int32_t nrlzns, std::int32_t nchan, std::int32_t length, std::string comment) {
  fixture::native_header h = v2_case(nchan, length, std::move(comment));
  h.version = 3;
  h.ndim = 3;
  h.nrlzns = nrlzns;
  return h;
}

}  // namespace

// The two cases differ in what the heading shows: only the version-3 one has Nrlzns, between Nchan
// and Format. The second leaves its comment and domain name empty, which fixes the blanks that
// remain around an empty text.
TEST(VerboseListing, VersionTwoAndThreeBlocks) {
  fixture::native_header a = v2_case(2, 3, "first run");
  a.format = 2;
  a.domain_name = "Time";
  a.incr = 0.1f;
  a.start = -1.5f;
  a.names = {"ch a", "ch b"};
  a.mins = {-1.0, 0.5};
  a.maxs = {1.0, 2.25};
  fixture::native_header b = v3_case(2, 1, 5, "");
  b.format = -1;
  b.incr = 2.5f;
  b.start = 1e6f;
  b.names = {"x"};
  b.mins = {-3.0};
  b.maxs = {3.0};

  // Numbers are printed with six decimals, so 0.1f appears as 0.100000 and 1e6f in full rather
  // than with an exponent.
  EXPECT_EQ(listing(file_of({a, b}), "v", 2),
            "\nCase number = 1; QVR Version: 2; Length: 3; Nchan: 2; Format: 2\n"
            "Comment: first run \n"
            "Domain Name: Time ; Incr = 0.100000 ; Start= -1.500000 \n"
            "Channel 0 : Name = ch a ; Min = -1.000000 ; max = 1.000000\n"
            "Channel 1 : Name = ch b ; Min = 0.500000 ; max = 2.250000\n"
            "\nCase number = 2; QVR Version: 3; Length: 5; Nchan: 1; Nrlzns: 2; Format: -1\n"
            "Comment:  \n"
            "Domain Name:  ; Incr = 2.500000 ; Start= 1000000.000000 \n"
            "Channel 0 : Name = x ; Min = -3.000000 ; max = 3.000000\n");
}

// Covers both sides of the limit of 64 channels, and a case with none.
TEST(VerboseListing, ChannelLinesFollowTheStoredChannels) {
  const std::string heading_64 =
      "\nCase number = 1; QVR Version: 2; Length: 1; Nchan: 64; Format: 1\n"
      "Comment: wide \n"
      "Domain Name: d ; Incr = 1.000000 ; Start= 0.000000 \n";
  fixture::native_header wide = v2_case(64, 1, "wide");
  wide.domain_name = "d";
  std::string lines_64;
  // Every channel gets its own name and range, so a line that took its values from another
  // channel's slot would not match.
  for (int i = 0; i < 64; ++i) {
    wide.names.push_back("n" + std::to_string(i));
    wide.mins.push_back(-i);
    wide.maxs.push_back(i + 0.5);
    // "Channel 5 : Name = n5 ; Min = -5.000000 ; max = 5.500000"
    const std::string n = std::to_string(i);
    // Channel 0 has no minus sign because -i is an integer zero there, which prints as 0.000000.
    lines_64 += "Channel " + n + " : Name = n" + n + " ; Min = " + (i == 0 ? "" : "-") + n + ".000000 ; max = " + n +
                ".500000\n";
  }
  EXPECT_EQ(listing(file_of({wide}), "v", 1), heading_64 + lines_64);

  // 65 channels keep one name and range; the slots the first case filled
  // are not listed again.
  fixture::native_header ensemble = v2_case(65, 1, "many");
  // Beyond 64 channels the case stores a single name and range for all of them.
  ensemble.names = {"all"};
  ensemble.mins = {-7.0};
  ensemble.maxs = {7.0};
  // The wide case goes first to fill all 64 slots. The second must then list Channel 0 alone, and
  // its warning stands after the first case's lines and before its own heading.
  EXPECT_EQ(listing(file_of({wide, ensemble}), "v", 2),
            heading_64 + lines_64 + texts.many_channels +
                "\nCase number = 2; QVR Version: 2; Length: 1; Nchan: 65; Format: 1\n"
                "Comment: many \n"
                "Domain Name:  ; Incr = 1.000000 ; Start= 0.000000 \n"
                "Channel 0 : Name = all ; Min = -7.000000 ; max = 7.000000\n");

  // Without channels the block ends at the domain line.
  EXPECT_EQ(listing(file_of({v2_case(0, 4, "none")}), "v", 1),
            "\nCase number = 1; QVR Version: 2; Length: 4; Nchan: 0; Format: 1\n"
            "Comment: none \n"
            "Domain Name:  ; Incr = 1.000000 ; Start= 0.000000 \n");
}

// The column heading is chosen by the first case alone, while each line has the columns of its own
// version. A mixed file therefore has lines with one column more or fewer than its heading.
TEST(BriefListing, LineShapeFollowsEachCasesVersion) {
  const fixture::native_header a = v2_case(2, 3, "a");
  const fixture::native_header b = v3_case(4, 3, 2, "b");
  EXPECT_EQ(listing(file_of({a, b}), "", 2),
            "Case\tNChan\tLength\tComment \n"
            "   1\t    2\t     3;\ta\n"
            "   2\t     4\t    3\t     2;\tb\n");
  // The same cases in the other order: now the heading has NRlzns, and the version-2 line still
  // leaves it out.
  EXPECT_EQ(listing(file_of({b, a}), "", 2),
            "Case\tNRlzns\tNChan\tLength\tComment \n"
            "   1\t     4\t    3\t     2;\tb\n"
            "   2\t    2\t     3;\ta\n");
}

// Of 65 and 64 channels only 65 brings the warning. It is printed between the lines of cases 1 and
// 2, so it splits the table.
TEST(BriefListing, ManyChannelsWarningComesBeforeTheCasesLine) {
  EXPECT_EQ(listing(file_of({v2_case(1, 2, "a"), v2_case(65, 1, "many"), v2_case(64, 1, "b")}), "", 3),
            "Case\tNChan\tLength\tComment \n"
            "   1\t    1\t     2;\ta\n" +
                std::string(texts.many_channels) +
                "   2\t   65\t     1;\tmany\n"
                "   3\t   64\t     1;\tb\n");
}
