// Hexadecimal digits of bytes, two per byte, high nibble first.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace quelmo::lib {

enum class HexCase { kLower, kUpper };

// Appends the two digits of one byte.
inline void AppendHexByte(std::string& out, uint8_t b, HexCase c = HexCase::kLower) {
  const char* digits = c == HexCase::kLower ? "0123456789abcdef" : "0123456789ABCDEF";
  out.push_back(digits[b >> 4]);
  out.push_back(digits[b & 15]);
}

// Lowercase digits of all the bytes.
inline std::string HexEncode(std::span<const uint8_t> bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (uint8_t b : bytes) AppendHexByte(out, b);
  return out;
}

}  // namespace quelmo::lib
