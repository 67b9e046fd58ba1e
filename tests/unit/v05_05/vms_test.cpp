// Cases written on VMS systems as release V05-05 reads them: the block
// gives the record two dimensions and one realisation, and files mix VMS
// cases with version-3 ones.
#include <cstring>

#include "../both/vms_helpers.h"

using namespace host_test;
using namespace vms_test;

TEST(VmsHeader, BlockGivesTheRecordTwoDimensionsAndOneRealisation) {
  for (std::int32_t n : {1, 4, 9}) {
    SCOPED_TRACE(n);
    fixture::vms_header v;
    v.nchan = n;
    v.length = 1000;
    v.format = 4;
    for (std::int32_t k = 0; k < n; ++k) v.names.push_back("ch" + std::to_string(k));
    stream s = stream_of(fixture::encode(v));
    qvr_details d;
    std::memset(&d, 0, sizeof d);
    d.ndim = 3;
    d.nrlzns = 7;
    ASSERT_EQ(read_header(s.get(), d), header_status::read);
    EXPECT_EQ(d.ndim, 2);
    EXPECT_EQ(d.nrlzns, 1);
  }
}

TEST(VmsData, FilesMixingVmsAndVersionThreeCases) {
  std::vector<kind> kinds = kinds_of_both_releases();
  {
    fixture::native_header h;
    h.version = 3;
    h.ndim = 3;
    h.nrlzns = 2;
    h.nchan = 1;
    h.length = 3;
    h.format = 1;
    h.comment = "native 3";
    kinds.push_back(
        {"native 3", fixture::native_case(h, fixture::bytes().i8(1).i8(-2).i8(3).i8(-4).i8(5).i8(-6)),
         {1, -2, 3, -4, 5, -6}});
  }
  expect_every_order_read(kinds);
}
