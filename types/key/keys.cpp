#include "types/key/keys.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "lib/format.h"
#include "lib/hex.h"
#include "lib/quote.h"
#include "lib/utf8.h"

namespace quelmo::key {
namespace {

// The decoder's own message for a byte that is not a hex digit: the byte as a
// code point, then the character itself when it is printable.
lib::Error invalidByte(unsigned char c) {
  std::string text = lib::Sprintf("encoding/hex: invalid byte: U+%04X", static_cast<unsigned>(c));
  if (lib::IsPrint(c)) {
    text += " '";
    lib::AppendRune(text, c);
    text += "'";
  }
  return lib::Error::New(std::move(text));
}

// Reports what a hex decoder reports first: a bad digit in a complete pair,
// then a bad last digit of an odd-length text, then the odd length.
lib::Error checkHex(std::string_view hex) {
  size_t even = hex.size() - hex.size() % 2;
  for (size_t i = 0; i < even; i++) {
    if (lib::HexDigitValue(hex[i]) < 0) return invalidByte(static_cast<unsigned char>(hex[i]));
  }
  if (even != hex.size()) {
    if (lib::HexDigitValue(hex.back()) < 0)
      return invalidByte(static_cast<unsigned char>(hex.back()));
    return lib::Error::New("encoding/hex: odd length hex string");
  }
  return {};
}

}  // namespace

std::string appendText(std::string_view prefix, std::span<const uint8_t> bytes) {
  std::string out;
  out.reserve(prefix.size() + 1 + 2 * bytes.size());
  out += prefix;
  out += ':';
  lib::AppendHex(out, bytes);
  return out;
}

lib::Error errKeyPrefix(std::string_view text, std::string_view prefix) {
  return lib::Errorf("key: expected %q prefix, got %q", std::string(prefix) + ":", text);
}

lib::Error parseHex(std::string_view prefix, std::string_view text, size_t size, uint8_t* out) {
  if (text.size() <= prefix.size() || text.substr(0, prefix.size()) != prefix ||
      text[prefix.size()] != ':') {
    return errKeyPrefix(text, prefix);
  }
  std::string_view hex = text.substr(prefix.size() + 1);
  // One pass for a well-formed key; the checks below name what is wrong with another.
  if (std::array<uint8_t, kKeySize> bytes;
      hex.size() == 2 * size && size <= bytes.size() && lib::DecodeHex(hex, bytes.data())) {
    std::memcpy(out, bytes.data(), size);
    return {};
  }
  if (lib::Error e = checkHex(hex)) return lib::Errorf("key: invalid hex in %q: %w", prefix, e);
  if (hex.size() / 2 != size) {
    return lib::Errorf("key: %s key must be %d bytes, got %d", prefix, size, hex.size() / 2);
  }
  (void)lib::DecodeHex(hex, out);  // every byte is a digit: checked above
  return {};
}

std::string shortString(std::span<const uint8_t> bytes) {
  // Appended, not "[" + hex: the prepending form trips a false -Wrestrict in mingw's g++ 12.
  std::string out = "[";
  out += lib::HexEncode(bytes.first(std::min<size_t>(6, bytes.size())));
  out += ']';
  return out;
}

bool allZero(const KeyBytes& k) {
  uint8_t acc = 0;
  for (uint8_t b : k) acc |= b;
  return acc == 0;
}

lib::Error errBinaryLength(std::string_view name, size_t got) {
  return lib::Errorf("key: %s key must be %d bytes, got %d", name, kKeySize, got);
}

}  // namespace quelmo::key
