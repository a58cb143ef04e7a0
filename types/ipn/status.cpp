#include "types/ipn/status.h"

#include <algorithm>

namespace quelmo::ipn {

PathType PathTypeOf(const PeerStatus& peer) {
  if (!peer.CurAddr.empty()) return "direct";
  if (!peer.Relay.empty()) return "derp";
  return "none";
}

std::vector<const PeerStatus*> SortPeers(const Status* st) {
  std::vector<const PeerStatus*> peers;
  if (st == nullptr) return peers;
  peers.reserve(st->Peer.size());
  for (const auto& [k, p] : st->Peer) peers.push_back(&p);
  // Key texts share their prefix and use lowercase hex, so comparing the raw
  // bytes orders them as comparing the texts would.
  std::sort(peers.begin(), peers.end(), [](const PeerStatus* a, const PeerStatus* b) {
    if (const int c = a->DNSName.compare(b->DNSName); c != 0) return c < 0;
    return a->PublicKey < b->PublicKey;
  });
  return peers;
}

}  // namespace quelmo::ipn
