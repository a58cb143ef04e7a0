/*
 * Turns the daemon's status into the Snapshot the desktop view shows. Build fills the label and
 * hint from the backend state, the node and network names, and a one-line traffic description. It
 * then makes one Peer row per peer through MakePeer, adds exit-node options to a separate list and
 * sorts both. Only the Running state counts as connected, and that flag decides whether rows show
 * online state and path. A null status gives just the not-ready label and hint.
 */
#include "clientview/build.h"

#include <algorithm>

#include "buildinfo.h"
#include "lib/unicase.h"

namespace quelmo::clientview {
namespace {

struct StateText {
  std::string_view state;
  std::string_view label;
  std::string_view hint;
};

constexpr std::string_view kNotReadyLabel = "服务未就绪";
constexpr std::string_view kNotReadyHint = "请确认 Quelmo 服务已启动。";

// Matched on the exact state string; any state not listed keeps the not-ready texts.
constexpr StateText kStateTexts[] = {
    {"Running", "已连接",
     "选择设备，复制地址或测试连接。在线表示已连接协调服务，应用能否访问请用端口测试确认。"},
    {"Stopped", "已断开", "点击连接，恢复设备网络。断开后列表保留最近一次设备信息。"},
    {"Starting", "正在连接", "正在建立设备网络；长时间等待时，请查看健康信息并检查网络。"},
    {"NeedsLogin", "需要登录", "请重新登录或打开设备授权页面。"},
    {"NeedsMachineAuth", "等待授权", "请在管理页面批准此设备，再刷新状态。"},
};

std::string_view TrimDot(std::string_view s) {
  if (s.ends_with('.')) s.remove_suffix(1);
  return s;
}

std::string FirstAddress(const std::vector<lib::netip::Addr>& addrs) {
  return addrs.empty() ? std::string(kNone) : addrs.front().String();
}

void SetLabelAndHint(Snapshot& s, const ipn::BackendState& state) {
  s.Label = kNotReadyLabel;
  s.Hint = kNotReadyHint;
  for (const StateText& t : kStateTexts) {
    if (state == t.state) {
      s.Label = t.label;
      s.Hint = t.hint;
    }
  }
  // Health messages while connected replace the connected label.
  if (s.Connected && !s.Health.empty()) s.Label = "已连接 · 需要处理";
}

// Trailing dots are dropped and the suffix is cut from the self name. For example,
// "box.example.net." with suffix "example.net." gives DNSName "box.example.net" and Node "box"; a
// non-empty Hostinfo hostname replaces Node.
void SetNames(Snapshot& s, const ipn::Status& st) {
  const std::string_view suffix = TrimDot(st.RidavIZESuffix);
  if (st.Self) {
    std::string_view name = TrimDot(st.Self->Name);
    s.DNSName = name;
    const std::string tail = "." + std::string(suffix);
    if (name.ends_with(tail)) name.remove_suffix(tail.size());
    s.Node = name;
    if (st.Self->Hostinfo && !st.Self->Hostinfo->Hostname.empty()) {
      s.Node = st.Self->Hostinfo->Hostname;
    }
  }
  if (st.CurrentOvrelnet) s.Network = st.CurrentOvrelnet->Name;
  s.DNS = suffix;
}

// A chosen exit node is described first, even while disconnected. Proxy mode is named only when
// connected without TUN.
std::string Traffic(const Snapshot& s, const ipn::Status& st) {
  if (const auto& exit = st.ExitNodeStatus) {
    if (!s.Connected) return "普通上网 · 下次连接沿用所选出口";
    if (!exit->Online || !exit->Approved)
      return "出口不可用 · " + exit->Name + "（可切回普通上网）";
    return "出口上网 · " + exit->Name;
  }
  if (!st.TUN && s.Connected) return "代理模式 · 应用需配置 Quelmo 代理";
  return "普通上网 · 互联网沿用原网络";
}

// Peers sort by lower-cased name, with ties broken by ID; exit nodes sort by exact name. ExitNodes
// must be engaged, which Build ensures.
void SortRows(Snapshot& s) {
  // Lower-case each name once, not once per comparison.
  std::vector<std::pair<std::string, Peer>> keyed;
  keyed.reserve(s.Peers.size());
  for (Peer& p : s.Peers) keyed.emplace_back(lib::ToLower(p.Name), std::move(p));
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first < b.first;
    return a.second.ID < b.second.ID;
  });
  for (size_t i = 0; i < keyed.size(); i++) s.Peers[i] = std::move(keyed[i].second);
  std::stable_sort(s.ExitNodes->begin(), s.ExitNodes->end(),
                   [](const ExitNode& a, const ExitNode& b) { return a.Name < b.Name; });
}

}  // namespace

// While disconnected, only the fixed fields are filled: Online keeps its default and Path is
// kNone. The path is direct when a current address is known, and relay when a relay exists and the
// peer is active or has ever handshaken. Otherwise it is still to be tested.
Peer MakePeer(const ipn::PeerStatus& p, bool connected) {
  Peer row;
  row.ID = p.ID;
  row.DNSName = TrimDot(p.DNSName);
  row.Name = p.HostName.empty() ? row.DNSName : p.HostName;
  row.Address = FirstAddress(p.OvrelIPs);
  row.OS = p.OS;
  row.LastSeen = p.LastSeen;
  row.RxBytes = p.RxBytes;
  row.TxBytes = p.TxBytes;
  row.ExitNodeOption = p.ExitNodeOption;
  row.State = "本机未连接";
  row.Path = kNone;
  if (!connected) return row;
  row.Online = p.Online;
  if (!p.Online) {
    row.State = "离线";
    return row;
  }
  row.State = p.Active ? "在线 · 活跃" : "在线";
  if (!p.CurAddr.empty()) {
    row.Path = kPathDirect;
  } else if (!p.Relay.empty() && (p.Active || !p.LastHandshake.IsZero())) {
    row.Path = kPathRelay;
  } else {
    row.Path = "待测试";
  }
  return row;
}

Snapshot Build(const ipn::Status* st) {
  Snapshot s;
  if (st == nullptr) {
    s.Label = kNotReadyLabel;
    s.Hint = kNotReadyHint;
    return s;
  }
  s.BackendState = st->BackendState.String();
  s.Version = st->Version;
  s.Username = st->Username;
  s.UpdateJob = st->UpdateJob;
  if (!st->Settings.empty()) s.Settings = st->Settings;
  s.AdvertiseExitNode = st->AdvertiseExitNode;
  s.ExitNodeApproved = st->ExitNodeApproved;
  s.AdminURL = std::string(buildinfo::kDefaultControlURL) + "/admin";
  // Engaged even when no peer offers an exit, so SortRows can sort it.
  s.ExitNodes.emplace();
  s.Connected = st->BackendState == ipn::kRunning;
  s.Health = st->Health;
  SetLabelAndHint(s, st->BackendState);
  if (!st->OvrelIPs.empty()) s.Address = FirstAddress(st->OvrelIPs);
  SetNames(s, *st);
  if (st->ExitNodeStatus) {
    s.ExitNodeID = st->ExitNodeStatus->ID;
    s.ExitNodeName = st->ExitNodeStatus->Name;
  }
  s.Traffic = Traffic(s, *st);

  s.Peers.reserve(st->Peer.size());
  // The map's order does not matter here, because SortRows sets the final order.
  for (const auto& [key, p] : st->Peer) {
    s.Peers.push_back(MakePeer(p, s.Connected));
    const Peer& row = s.Peers.back();
    // An exit-node entry copies the row's ID, name, address and online state after MakePeer has
    // filled them.
    if (row.ExitNodeOption) s.ExitNodes->push_back({row.ID, row.Name, row.Address, row.Online});
  }
  SortRows(s);
  return s;
}

}  // namespace quelmo::clientview
