// Cases written on VMS systems as release V05-05 reads them: files mix VMS
// cases with version-3 ones.
#include <cstring>

#include "../both/vms_helpers.h"

using namespace host_test;
using namespace vms_test;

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
    kinds.push_back({"native 3",
                     fixture::native_case(h, fixture::bytes().i8(1).i8(-2).i8(3).i8(-4).i8(5).i8(-6)),
                     {1, -2, 3, -4, 5, -6}});
  }
  expect_every_order_read(kinds);
}
