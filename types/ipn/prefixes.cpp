/*
 * Parses a comma-separated route list into masked prefixes sorted by address and then by length,
 * and prints the list back joined by commas.
 */
#include "types/ipn/prefixes.h"

#include <algorithm>

#include "lib/format.h"
#include "lib/strings.h"

namespace quelmo::ipn {

bool PrefixLess(const lib::netip::Prefix& a, const lib::netip::Prefix& b) {
  if (int c = a.addr().Compare(b.addr()); c != 0) return c < 0;
  return a.bits() < b.bits();
}

bool Prefixes::Less(size_t i, size_t j) const { return PrefixLess(list[i], list[j]); }

std::string Prefixes::String() const {
  std::string out;
  for (size_t i = 0; i < list.size(); i++) {
    if (i > 0) out += ',';
    out += list[i].String();
  }
  return out;
}

lib::Result<Prefixes> ParsePrefixes(std::string_view text) {
  Prefixes out;
  size_t start = 0;
  // The "<=" lets the piece after the last comma be read. Empty pieces, from ",," or a trailing
  // comma, are skipped, so "" gives an empty list.
  while (start <= text.size()) {
    size_t comma = text.find(',', start);
    if (comma == std::string_view::npos) comma = text.size();
    std::string_view piece = lib::TrimSpace(text.substr(start, comma - start));
    start = comma + 1;
    if (piece.empty()) continue;
    lib::Result<lib::netip::Prefix> p = lib::netip::ParsePrefix(piece);
    if (p.err) return {{}, lib::Errorf("ipn: invalid route %q: %w", piece, p.err)};
    out.list.push_back(p.value.Masked());
  }
  std::sort(out.list.begin(), out.list.end(), PrefixLess);
  return {std::move(out), {}};
}

}  // namespace quelmo::ipn
