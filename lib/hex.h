// Hexadecimal digits of bytes, two per byte, high nibble first.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace quelmo::lib {

enum class HexCase { kLower, kUpper };

// Appends the two digits of one byte.
inline void AppendHexByte(std::string& out, uint8_t b, HexCase c = HexCase::kLower) {
  const char* digits = c == HexCase::kLower ? "0123456789abcdef" : "0123456789ABCDEF";
  out.push_back(digits[b >> 4]);
  out.push_back(digits[b & 15]);
}

// Appends the lowercase digits of all the bytes, sized once: keys are
// written this way thousands of times for a large status.
void AppendHex(std::string& out, std::span<const uint8_t> bytes);

// The value of one hex digit (either case), or -1 for a byte that is none.
int HexDigitValue(char c);

// Reads the digits of `hex` (either case, two per byte) into
// `out[0 .. hex.size() / 2)`; false if the length is odd or a byte is not a
// digit, and then `out` holds nothing of use.
bool DecodeHex(std::string_view hex, uint8_t* out);

// Lowercase digits of all the bytes.
inline std::string HexEncode(std::span<const uint8_t> bytes) {
  std::string out;
  AppendHex(out, bytes);
  return out;
}

}  // namespace quelmo::lib
