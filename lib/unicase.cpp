/*
 * Lowercases and case-insensitively compares UTF-8 text by mapping each code point through sorted
 * range tables. ToLower handles pure ASCII without decoding. Otherwise both functions decode runes
 * with DecodeRune and then re-encode or compare the mapped values.
 */
#include "lib/unicase.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "lib/utf8.h"

namespace quelmo::lib {
namespace {

// Within first to last inclusive, every stride-th code point counted from first maps by adding
// delta.
struct CaseRange {
  char32_t first;
  char32_t last;
  int32_t delta;
  uint32_t stride;
};

#include "lib/unicase_tables.inc"

template <size_t N>
char32_t Map(const CaseRange (&table)[N], char32_t r) {
  auto it = std::upper_bound(std::begin(table), std::end(table), r,
                             [](char32_t v, const CaseRange& c) { return v < c.first; });
  if (it == std::begin(table)) return r;
  const CaseRange& c = *std::prev(it);
  if (r > c.last || (r - c.first) % c.stride != 0) return r;
  return static_cast<char32_t>(static_cast<int32_t>(r) + c.delta);
}

bool IsASCII(std::string_view s) {
  return std::all_of(s.begin(), s.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

std::string ToLower(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  if (IsASCII(s)) {
    for (char c : s) out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    return out;
  }
  while (!s.empty()) {
    DecodedRune d = DecodeRune(s);
    AppendRune(out, Map(kLowerRanges, d.rune));
    s.remove_prefix(d.size);
  }
  return out;
}

// Runes match when they are equal or fold to the same value. The texts match only if both run out
// together.
bool EqualFold(std::string_view a, std::string_view b) {
  while (!a.empty() && !b.empty()) {
    DecodedRune ra = DecodeRune(a);
    DecodedRune rb = DecodeRune(b);
    if (ra.rune != rb.rune && Map(kFoldRanges, ra.rune) != Map(kFoldRanges, rb.rune)) return false;
    a.remove_prefix(ra.size);
    b.remove_prefix(rb.size);
  }
  return a.empty() && b.empty();
}

}  // namespace quelmo::lib
