/*
 * PeerFilter trims and lower-cases the query once. Keep drops offline rows when onlineOnly is set,
 * then substring-matches the lower-cased name, DNS name, address and OS, joined by spaces.
 */
#include "clientview/peer_filter.h"

#include "lib/strings.h"
#include "lib/unicase.h"

namespace quelmo::clientview {

PeerFilter::PeerFilter(std::string_view query, bool onlineOnly)
    : query_(lib::ToLower(lib::TrimSpace(query))), onlineOnly_(onlineOnly) {}

bool PeerFilter::Keep(const Peer& row) const {
  if (onlineOnly_ && !row.Online) return false;
  if (query_.empty()) return true;
  const std::string text = row.Name + " " + row.DNSName + " " + row.Address + " " + row.OS;
  return lib::ToLower(text).find(query_) != std::string::npos;
}

}  // namespace quelmo::clientview
