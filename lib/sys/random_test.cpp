#include "lib/sys/random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

namespace quelmo::lib::sys {
namespace {

TEST(RandomBytes, FillsTheWholeBuffer) {
  // Large enough that the kernel may hand it over in pieces; every 64-byte
  // stretch left all zero would mean a piece was never written.
  std::vector<uint8_t> buf(1 << 20);
  ASSERT_FALSE(RandomBytes(buf));
  for (size_t i = 0; i < buf.size(); i += 64) {
    ASSERT_FALSE(
        std::all_of(buf.begin() + i, buf.begin() + i + 64, [](uint8_t b) { return b == 0; }))
        << "offset " << i;
  }
}

TEST(RandomBytes, DrawsDiffer) {
  std::array<uint8_t, 32> a{}, b{};
  ASSERT_FALSE(RandomBytes(a));
  ASSERT_FALSE(RandomBytes(b));
  EXPECT_NE(a, b);
}

TEST(RandomBytes, EmptyBufferIsFine) { EXPECT_FALSE(RandomBytes({})); }

}  // namespace
}  // namespace quelmo::lib::sys
