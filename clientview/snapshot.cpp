#include "clientview/snapshot.h"

#include "clientview/peer_filter.h"

namespace quelmo::clientview {

Snapshot Snapshot::Filter(std::string_view query, bool online_only) const {
  const PeerFilter filter(query, online_only);
  Snapshot out = *this;
  out.Peers.clear();
  for (const Peer& p : Peers) {
    if (filter.Keep(p)) out.Peers.push_back(p);
  }
  return out;
}

std::string Snapshot::Summary() const {
  std::string health = "健康信息：正常";
  if (!Health.empty()) {
    health = "健康信息：";
    for (size_t i = 0; i < Health.size(); i++) {
      if (i > 0) health += '\n';
      health += Health[i];
    }
  }
  return Label + "\n设备：" + Node + "\n地址：" + Address + "\n域名：" + DNSName + "\n网络：" +
         Network + "\n" + Traffic + "\n" + health + "\n" + Hint;
}

}  // namespace quelmo::clientview
