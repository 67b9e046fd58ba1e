// The index listings of release V05-04, verbose and brief, byte for byte.
#include <cstdio>

#include "../both/listing_helpers.h"

using namespace host_test;

// Covers a full case, one with more channels than the module lists without a warning, and one with
// no channels, which gets no channel line.
TEST(VerboseListing, BlocksWithoutRealisations) {
  fixture::native_header a = v2_case(2, 3, "first run");
  a.format = 2;
  a.domain_name = "Time";
  a.incr = 0.1f;
  a.start = -1.5f;
  a.names = {"ch a", "ch b"};
  a.mins = {-1.0, 0.5};
  a.maxs = {1.0, 2.25};
  // The case has 65 channels but names one. The listing shows channel 0 alone, and the warning
  // comes ahead of the case's own block.
  fixture::native_header ensemble = v2_case(65, 1, "many");
  ensemble.names = {"all"};
  ensemble.mins = {-7.0};
  ensemble.maxs = {7.0};
  fixture::native_header empty = v2_case(0, 4, "none");
  // The listing prints six decimals, so this increment appears as 0.001000.
  empty.incr = 1e-3f;

  EXPECT_EQ(listing(file_of({a, ensemble, empty}), "v", 3),
            "\nCase number = 1; QVR Version: 2; Length: 3; Nchan: 2; Format: 2\n"
            "Comment: first run \n"
            "Domain Name: Time ; Incr = 0.100000 ; Start= -1.500000 \n"
            "Channel 0 : Name = ch a ; Min = -1.000000 ; max = 1.000000\n"
            "Channel 1 : Name = ch b ; Min = 0.500000 ; max = 2.250000\n" +
                std::string(texts.many_channels) +
                "\nCase number = 2; QVR Version: 2; Length: 1; Nchan: 65; Format: 1\n"
                "Comment: many \n"
                "Domain Name:  ; Incr = 1.000000 ; Start= 0.000000 \n"
                "Channel 0 : Name = all ; Min = -7.000000 ; max = 7.000000\n"
                "\nCase number = 3; QVR Version: 2; Length: 4; Nchan: 0; Format: 1\n"
                "Comment: none \n"
                "Domain Name:  ; Incr = 0.001000 ; Start= 0.000000 \n");
}

// The warning stands between the lines of cases 1 and 2: it is printed when the large case is
// reached, not gathered at the start or the end of the listing.
TEST(BriefListing, ManyChannelsWarningIsOneLineBeforeTheCasesLine) {
  EXPECT_EQ(listing(file_of({v2_case(1, 2, "a"), v2_case(65, 1, "many")}), "", 2),
            "Case  NChan Length  Comment \n"
            "   1    1      2; a \n" +
                std::string(texts.many_channels) + "   2   65      1; many \n");
}
