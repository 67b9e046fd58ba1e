// The index listings both releases show: the verbose blocks they word alike,
// and the brief listing, whose shape each release has of its own.
#include "listing_helpers.h"

using namespace host_test;

namespace {

fixture::bytes vms_volts_case() {
  fixture::vms_header v;
  v.length = 4;
  v.format = 2;
  v.domain_name = "Secs";
  v.incr = 0.5f;
  v.names = {"volts"};
  v.comment = "vms";
  fixture::bytes file = fixture::encode(v);
  file.fill(512, '\0');  // one channel run of 8 bytes, padded to 512
  return file;
}

fixture::bytes native_then_vms() {
  fixture::native_header before;
  before.format = 1;
  before.nchan = 1;
  before.length = 1;
  before.comment = "native";
  before.names = {"p"};
  before.mins = {1.5};
  before.maxs = {2.5};
  fixture::bytes file = fixture::native_case_zeros(before);
  file.append(vms_volts_case());
  return file;
}

}  // namespace

TEST(VerboseListing, BlocksBothReleasesWordAlike) {
  const struct {
    const char* what;
    fixture::bytes file;
    double cases;
    std::string expected;
  } rows[] = {
      // The comment and channel name are their fields, blank padded.
      {"version 1 shows the range the record holds", vms_volts_case(), 1,
       "\nCase number = 1; QVR Version: 1; Length: 4; Nchan: 1; Format: 2\n"
       "Comment: vms" +
           std::string(76, ' ') +
           " \n"
           "Domain Name: Secs     ; Incr = 0.500000 ; Start= 0.000000 \n"
           "Channel 0 : Name = volts" +
           std::string(11, ' ') + " ; Min = 0.000000 ; max = 0.000000\n"},
      // A VMS record carries no range: the one the case before left stays.
      {"version 1 after a native case keeps that case's range", native_then_vms(), 2,
       "\nCase number = 1; QVR Version: 2; Length: 1; Nchan: 1; Format: 1\n"
       "Comment: native \n"
       "Domain Name:  ; Incr = 1.000000 ; Start= 0.000000 \n"
       "Channel 0 : Name = p ; Min = 1.500000 ; max = 2.500000\n"
       "\nCase number = 2; QVR Version: 1; Length: 4; Nchan: 1; Format: 2\n"
       "Comment: vms" +
           std::string(76, ' ') +
           " \n"
           "Domain Name: Secs     ; Incr = 0.500000 ; Start= 0.000000 \n"
           "Channel 0 : Name = volts" +
           std::string(11, ' ') + " ; Min = 1.500000 ; max = 2.500000\n"},
  };
  for (const auto& row : rows) EXPECT_EQ(listing(row.file, "v", row.cases), row.expected) << row.what;
}

// One input, each release's shape: V05-04 pads its columns with blanks and
// ends a line with a blank after the comment, V05-05 separates them by tabs.
TEST(BriefListing, HeadingOnceThenOneLinePerCase) {
  const std::string blank_separated =
      "Case  NChan Length  Comment \n"
      "   1    2      3; first \n"
      "   2   64     10;  \n"
      "   3    1 123456; last one \n";
  const std::string tab_separated =
      "Case\tNChan\tLength\tComment \n"
      "   1\t    2\t     3;\tfirst\n"
      "   2\t   64\t    10;\t\n"
      "   3\t    1\t123456;\tlast one\n";
  EXPECT_EQ(listing(file_of({v2_case(2, 3, "first"), v2_case(64, 10, ""), v2_case(1, 123456, "last one")}), "", 3),
            v05_05 ? tab_separated : blank_separated);
}
