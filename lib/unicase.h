// Unicode letter case by the simple mappings of the Unicode character data: one
// code point maps to one code point, so text keeps its length in characters.
// Peer filters and name matches compare this way, so "ÉCOLE" finds "école".
#pragma once

#include <string>
#include <string_view>

namespace quelmo::lib {

// s with every letter lower-cased; each invalid UTF-8 byte becomes U+FFFD.
std::string ToLower(std::string_view s);

// Whether a and b are equal under simple case folding, rune by rune: "Σ", "σ"
// and "ς" match, as do "k" and the Kelvin sign; "ß" and "SS" do not.
bool EqualFold(std::string_view a, std::string_view b);

}  // namespace quelmo::lib
