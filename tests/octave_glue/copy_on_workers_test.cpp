// A block copied in pieces on several threads comes out whole, however the
// pieces are shared out, and nothing past its end is touched.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <vector>

#include "copy_on_workers.h"
#include "test_runners.h"

TEST(CopyOnWorkers, EveryByteInPlaceAndNoneBeyond) {
  constexpr std::size_t mib = std::size_t{1} << 20;
  // Below the threaded size, a whole number of pieces, and a last piece cut short.
  const std::size_t sizes[] = {0, 5, 3 * mib, 4 * mib, 5 * mib + 12345};
  constexpr unsigned char untouched = 0xA5;
  constexpr std::size_t guard = 64;
  for (const plan_kind& kind : plans()) {
    for (const std::size_t bytes : sizes) {
      SCOPED_TRACE(testing::Message() << kind.name << ", " << bytes << " bytes");
      std::vector<unsigned char> from(bytes);
      for (std::size_t i = 0; i < bytes; ++i) from[i] = static_cast<unsigned char>((i * 131 + i / 65536) % 251);
      std::vector<unsigned char> to(bytes + guard, untouched);
      copy_on_workers(to.data(), from.data(), bytes, kind.use_runner ? &kind.runner : nullptr);
      EXPECT_TRUE(std::equal(from.begin(), from.end(), to.begin()));
      EXPECT_EQ(std::count(to.begin() + static_cast<std::ptrdiff_t>(bytes), to.end(), untouched),
                static_cast<std::ptrdiff_t>(guard));
    }
  }
}
