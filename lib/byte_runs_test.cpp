#include "lib/byte_runs.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace quelmo::lib::byte_runs {
namespace {

constexpr std::array<bool, 256> kQuoted = [] {
  std::array<bool, 256> t{};
  for (int c = 0x20; c < 0x80; c++) t[c] = c != '"' && c != '\\';
  return t;
}();

// Every length around the blocks and words read at once, a stop at every
// place with another after it, on plain bytes next to the stops in value.
TEST(PlainRun, FindsTheFirstStopWhateverTheLengthAndPlace) {
  const std::string background =
      " !#[]~\x7f"
      "0Aa";
  for (size_t n = 0; n <= 40; n++) {
    std::string text;
    for (size_t i = 0; i < n; i++) text += background[i % background.size()];
    const char* const begin = text.data();
    EXPECT_EQ((PlainRun<'"', '\\'>(begin, begin + n, kQuoted)), begin + n) << n;
    for (size_t at = 0; at < n; at++) {
      for (char stop : {'\0', '\x01', '\x1f', '\x80', '\xc3', '\xff', '"', '\\'}) {
        for (size_t later = at; later < n && later <= at + 9; later += 9) {
          std::string t = text;
          t[at] = stop;
          t[later] = '\0';
          const char* got = PlainRun<'"', '\\'>(t.data(), t.data() + n, kQuoted);
          EXPECT_EQ(got - t.data(), static_cast<long>(at))
              << n << " bytes, " << static_cast<int>(stop) << " at " << at << ", NUL at " << later;
        }
      }
    }
  }
}

}  // namespace
}  // namespace quelmo::lib::byte_runs
