// UTF-8 decoding that never fails: each byte that is not part of a valid
// sequence (overlong forms and surrogates included) counts as one U+FFFD, so any
// text has a length in characters and one bad byte never hides the ones after it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quelmo::lib {

constexpr char32_t kRuneError = 0xFFFD;

struct DecodedRune {
  char32_t rune;
  size_t size;  // bytes consumed; 1 for an invalid byte
};

// Decodes the first rune of a non-empty string.
DecodedRune DecodeRune(std::string_view s);

// The number of runes (characters), invalid bytes counting one each.
size_t RuneCount(std::string_view s);

void AppendRune(std::string& out, char32_t r);

// Whether s is well-formed UTF-8 (a written U+FFFD is fine, an invalid byte is not).
bool ValidUTF8(std::string_view s);

// Pads `s` with spaces on the right (or left) to `width` characters.
std::string PadRight(std::string_view s, size_t width);
std::string PadLeft(std::string_view s, size_t width);

}  // namespace quelmo::lib
