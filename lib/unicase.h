// Unicode letter case as Go's strings package applies it: one code point maps
// to one code point (the simple mappings), so text keeps its length in runes.
#pragma once

#include <string>
#include <string_view>

namespace quelmo::lib {

// s with every letter lower-cased; invalid UTF-8 bytes become U+FFFD, as in
// Go's strings.ToLower.
std::string ToLower(std::string_view s);

// Whether a and b are equal under simple case folding, rune by rune: "Σ", "σ"
// and "ς" match, as do "k" and the Kelvin sign; "ß" and "SS" do not.
bool EqualFold(std::string_view a, std::string_view b);

}  // namespace quelmo::lib
