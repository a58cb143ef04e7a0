#include "types/ipn/status.h"

#include <algorithm>
#include <string_view>

namespace quelmo::ipn {

PathType PathTypeOf(const PeerStatus& peer) {
  if (!peer.CurAddr.empty()) return "direct";
  if (!peer.Relay.empty()) return "derp";
  return "none";
}

std::vector<const PeerStatus*> SortPeers(const Status* st) {
  std::vector<const PeerStatus*> peers;
  if (st == nullptr) return peers;
  // Sorted by their names held side by side: ten thousand peers spread over
  // megabytes would otherwise be visited at every comparison.
  struct Entry {
    std::string_view name;
    const PeerStatus* peer;
  };
  std::vector<Entry> entries;
  entries.reserve(st->Peer.size());
  for (const auto& [k, p] : st->Peer) entries.push_back({p.DNSName, &p});
  // Key texts share their prefix and use lowercase hex, so comparing the raw
  // bytes orders them as comparing the texts would.
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    if (const int c = a.name.compare(b.name); c != 0) return c < 0;
    return a.peer->PublicKey < b.peer->PublicKey;
  });
  peers.reserve(entries.size());
  for (const Entry& e : entries) peers.push_back(e.peer);
  return peers;
}

}  // namespace quelmo::ipn
