#include "clientview/snapshot.h"

#include "lib/strings.h"
#include "lib/unicase.h"

namespace quelmo::clientview {

Snapshot Snapshot::Filter(std::string_view query, bool online_only) const {
  const std::string q = lib::ToLower(lib::TrimSpace(query));
  Snapshot out = *this;
  out.Peers.clear();
  for (const Peer& p : Peers) {
    if (online_only && !p.Online) continue;
    if (!q.empty() &&
        lib::ToLower(p.Name + " " + p.DNSName + " " + p.Address + " " + p.OS).find(q) ==
            std::string::npos) {
      continue;
    }
    out.Peers.push_back(p);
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
