#include "types/ipn/status.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

namespace quelmo::ipn {

PathType PathTypeOf(const PeerStatus& peer) {
  if (!peer.CurAddr.empty()) return "direct";
  if (!peer.Relay.empty()) return "derp";
  return "none";
}

namespace {

// Eight bytes of a name from `at` as one number that orders as the bytes do;
// past its end, zeros.
uint64_t OrderKey(std::string_view name, size_t at) {
  uint64_t key = 0;
  for (size_t i = 0; i < 8; i++) {
    const size_t j = at + i;
    key = key << 8 | (j < name.size() ? static_cast<unsigned char>(name[j]) : 0u);
  }
  return key;
}

}  // namespace

std::vector<const PeerStatus*> SortPeers(const Status* st) {
  std::vector<const PeerStatus*> peers;
  if (st == nullptr) return peers;
  // Sorted by their names held side by side: ten thousand peers spread over
  // megabytes would otherwise be visited at every comparison. The bytes after
  // the prefix all names share decide most comparisons as one number; equal
  // numbers (or a name with a NUL there) fall back to the whole names.
  struct Entry {
    uint64_t key;
    std::string_view name;
    const PeerStatus* peer;
  };
  std::vector<Entry> entries;
  entries.reserve(st->Peer.size());
  size_t shared = std::string_view::npos;
  for (const auto& [k, p] : st->Peer) {
    const std::string_view name = p.DNSName;
    if (!entries.empty()) {
      const std::string_view first = entries.front().name;
      shared = std::min({shared, name.size(), first.size()});
      shared = static_cast<size_t>(
          std::mismatch(name.begin(), name.begin() + static_cast<long>(shared), first.begin())
              .first -
          name.begin());
    }
    entries.push_back({0, name, &p});
  }
  if (shared == std::string_view::npos) shared = 0;
  for (Entry& e : entries) e.key = OrderKey(e.name, shared);
  // Key texts share their prefix and use lowercase hex, so comparing the raw
  // bytes orders them as comparing the texts would.
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    if (a.key != b.key) return a.key < b.key;
    if (const int c = a.name.compare(b.name); c != 0) return c < 0;
    return a.peer->PublicKey < b.peer->PublicKey;
  });
  peers.reserve(entries.size());
  for (const Entry& e : entries) peers.push_back(e.peer);
  return peers;
}

}  // namespace quelmo::ipn
