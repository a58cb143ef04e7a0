/*
 * Counts text as an address literal exactly when, after trimming white space, ParseAddr accepts it
 * without an error.
 */
#include "types/ipn/ip_literal.h"

#include "lib/netip.h"
#include "lib/strings.h"

namespace quelmo::ipn {

bool isIPLiteral(std::string_view text) { return !lib::netip::ParseAddr(lib::TrimSpace(text)).err; }

}  // namespace quelmo::ipn
