/*
 * Narrows a snapshot's peer rows through PeerFilter and renders the plain-text summary. Filter
 * changes only Peers. Summary puts fixed labels before the snapshot's texts, one per line, and
 * gives Health several lines.
 */
#include "clientview/snapshot.h"

#include "clientview/peer_filter.h"
#include "lib/format.h"

namespace quelmo::clientview {

Snapshot Snapshot::Filter(std::string_view query, bool online_only) const {
  const PeerFilter filter(query, online_only);
  // The copy keeps Label, ExitNodes and every other field; only Peers is rebuilt, in its original
  // order.
  Snapshot out = *this;
  out.Peers.clear();
  for (const Peer& p : Peers) {
    if (filter.Keep(p)) out.Peers.push_back(p);
  }
  return out;
}

// The values come from the daemon and other machines: only this layout breaks lines.
std::string Snapshot::Summary() const {
  std::string health = "健康信息：正常";
  // An empty Health list keeps the default single health line.
  if (!Health.empty()) {
    health = "健康信息：";
    for (size_t i = 0; i < Health.size(); i++) {
      if (i > 0) health += '\n';
      health += lib::Textf("%s", Health[i]);
    }
  }
  return lib::Textf("%s\n设备：%s\n地址：%s\n域名：%s\n网络：%s\n%s\n%s\n%s", Label, Node, Address,
                    DNSName, Network, Traffic, lib::Verbatim{health}, Hint);
}

}  // namespace quelmo::clientview
