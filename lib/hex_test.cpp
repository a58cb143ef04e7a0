/*
 * Checks the decoder, encoder and digit lookup against plain per-byte expectations, at lengths
 * that run the 16-byte and 32-digit block loops, the byte-by-byte tails, or both.
 */
#include "lib/hex.h"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <string>
#include <vector>

namespace quelmo::lib {
namespace {

// Lengths around the 32-digit blocks read at once, with the odd byte at every place.
TEST(DecodeHex, ReadsEveryLengthAndRefusesAnyNonDigitWhereverItStands) {
  // n = 15 gives 30 digits, all in the tail; 16 gives one 32-digit block alone; 17 gives a block
  // and one tail byte.
  for (size_t n : {0, 1, 15, 16, 17, 31, 32, 33, 40}) {
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; i++) bytes[i] = static_cast<uint8_t>(i * 37 + 11);
    std::string hex = HexEncode(bytes);
    std::string upper = hex;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const std::string& text : {hex, upper}) {
      // The spare byte, preset to 0xee, shows any write past the n decoded bytes.
      std::vector<uint8_t> got(n + 1, 0xee);
      ASSERT_TRUE(DecodeHex(text, got.data())) << text;
      EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.begin() + static_cast<long>(n)), bytes);
      EXPECT_EQ(got[n], 0xee) << "wrote past the end for " << n;
    }
    for (size_t at = 0; at < hex.size(); at++) {
      // '/' and ':' sit just outside '0'..'9', '@' and '`' just outside the letter ranges, and the
      // last three have the high bit set.
      for (char bad : {'g', 'G', '/', ':', '@', '`', ' ', '\0', '\x80', '\xe1', '\xff'}) {
        std::string text = hex;
        text[at] = bad;
        std::vector<uint8_t> got(n);
        EXPECT_FALSE(DecodeHex(text, got.data()))
            << n << " digits, byte " << at << " = " << static_cast<int>(bad);
      }
    }
  }
  std::array<uint8_t, 2> out{};
  EXPECT_FALSE(DecodeHex("abc", out.data()));
}

// Every byte value, in the 16-byte blocks written at once and in the rest.
TEST(AppendHex, EveryByteInLowercaseAfterWhatIsThere) {
  for (size_t n : {0, 5, 16, 35, 256}) {
    std::vector<uint8_t> bytes(n);
    // 7 and 256 share no factor, so at n = 256 the bytes 255 - i * 7 take every value once.
    for (size_t i = 0; i < n; i++) bytes[i] = static_cast<uint8_t>(255 - i * 7);
    std::string want = "key:";
    for (uint8_t b : bytes) {
      want += "0123456789abcdef"[b >> 4];
      want += "0123456789abcdef"[b & 15];
    }
    // The prefix checks that the digits go after the existing text rather than over it.
    std::string got = "key:";
    AppendHex(got, bytes);
    EXPECT_EQ(got, want) << n;
  }
}

TEST(HexDigitValue, DigitsOfEitherCaseAndNothingElse) {
  const std::string digits = "0123456789abcdefABCDEF";
  for (int c = 0; c < 256; c++) {
    const char ch = static_cast<char>(c);
    const size_t at = digits.find(ch);
    const int want = at == std::string::npos ? -1 : static_cast<int>(at < 16 ? at : at - 6);
    EXPECT_EQ(HexDigitValue(ch), want) << c;
  }
}

}  // namespace
}  // namespace quelmo::lib
