// An ordered list of IP prefixes, as the routes a node offers.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/error.h"
#include "lib/netip.h"

namespace quelmo::ipn {

struct Prefixes {
  std::vector<lib::netip::Prefix> list;

  size_t Len() const { return list.size(); }
  // By address (every IPv4 before every IPv6, then numerically), then by
  // length, shorter first.
  bool Less(size_t i, size_t j) const;
  void Swap(size_t i, size_t j) { std::swap(list[i], list[j]); }
  // The prefixes' texts joined with ",".
  std::string String() const;
};

bool PrefixLess(const lib::netip::Prefix& a, const lib::netip::Prefix& b);

// Parses comma-separated prefixes: blanks around each are trimmed, empty
// pieces skipped, host bits cleared, and the result sorted (duplicates stay).
// Failure: "ipn: invalid route %q: %w".
lib::Result<Prefixes> ParsePrefixes(std::string_view text);

}  // namespace quelmo::ipn
