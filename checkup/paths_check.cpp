/*
 * Pings up to five online peers in parallel and summarises how each one was reached. pathsCheck
 * keeps online peers that have a mesh address, sorts active peers first and the rest by host name,
 * and keeps the first five. It starts one thread per peer that runs pingPeer into that peer's own
 * slot, and after joining them groups the results into direct, relayed and failed. The level comes
 * from those groups and the slowest latency.
 */
#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>

#include "checkup/checks.h"
#include "lib/format.h"
#include "lib/strings.h"

namespace quelmo::checkup {
namespace {

constexpr size_t kMaxPeers = 5;

// One tested peer; each ping task writes only its own.
struct result {
  std::string name;
  // Absent only when the first Ping call failed; err then holds that failure.
  std::optional<ovrelcfg::PingResult> res;
  lib::Error err;
};

// A second ping confirms a first that answered; a failing second never hides
// the first answer.
result pingPeer(const lib::Context& ctx, const Input& in, const ipn::PeerStatus& peer) {
  result out{.name = peer.HostName, .res = std::nullopt, .err = {}};
  // Both pings share this one deadline, so together they take at most kPeerPingTimeout.
  lib::Context deadline = lib::WithTimeout(ctx, kPeerPingTimeout);
  // Only the first mesh address is pinged; pathsCheck passes only peers that have at least one.
  const std::string ip = peer.OvrelIPs.front().String();
  lib::Result<ovrelcfg::PingResult> first = in.Ping(deadline, ip);
  if (first.err) {
    out.err = first.err;
    return out;
  }
  out.res = std::move(first.value);
  // An answer carrying Err is kept without a retry. A clean answer is pinged again and replaced
  // only by a clean second one: 90 ms then 10 ms gives 10 ms, while 90 ms then a failure keeps 90
  // ms.
  if (out.res->Err.empty()) {
    lib::Result<ovrelcfg::PingResult> second = in.Ping(deadline, ip);
    if (!second.err && second.value.Err.empty()) out.res = std::move(second.value);
  }
  return out;
}

}  // namespace

Check pathsCheck(const lib::Context& ctx, const Input& in) {
  Check c{.ID = "", .Name = "到其他设备的连接", .Level = Level::kOK, .Detail = "", .Advice = ""};
  std::vector<const ipn::PeerStatus*> peers;
  // Dereferences Status without a check, so callers must pass a non-null status.
  for (const auto& [key, peer] : in.Status->Peer) {
    if (peer.Online && !peer.OvrelIPs.empty()) peers.push_back(&peer);
  }
  if (peers.empty()) {
    c.Level = Level::kInfo;
    c.Detail = "网络里没有其他在线设备";
    return c;
  }
  // Active beats inactive, then names compare; peers with equal names keep the map's order because
  // the sort is stable.
  std::stable_sort(peers.begin(), peers.end(),
                   [](const ipn::PeerStatus* a, const ipn::PeerStatus* b) {
                     if (a->Active != b->Active) return a->Active;
                     return a->HostName < b->HostName;
                   });
  // Truncating after sorting keeps the active peers within the five.
  if (peers.size() > kMaxPeers) peers.resize(kMaxPeers);

  std::vector<result> slots(peers.size());
  {
    std::vector<std::jthread> tasks;
    tasks.reserve(peers.size());
    for (size_t i = 0; i < peers.size(); ++i) {
      // Each task writes only slots[i]. The captured references stay valid because every jthread
      // joins when the block ends, before slots is read.
      tasks.emplace_back([&, i] { slots[i] = pingPeer(ctx, in, *peers[i]); });
    }
  }  // joins every task

  std::vector<std::string> direct, relayed, failed;
  lib::Duration slowest{0};
  for (const result& r : slots) {
    // Any answer, even one with Err, raises slowest, because only the presence of res is tested.
    if (r.res) slowest = std::max(slowest, r.res->Latency);
    if (r.err || !r.res || !r.res->Err.empty()) {
      failed.push_back(r.name);
    } else if (r.res->DERPRegionID != 0) {
      relayed.push_back(lib::Sprintf("%s（中继 %d 毫秒）", r.name, wholeMillis(r.res->Latency)));
    } else {
      direct.push_back(lib::Sprintf("%s（直连 %d 毫秒）", r.name, wholeMillis(r.res->Latency)));
    }
  }
  std::vector<std::string> parts;
  if (!direct.empty()) parts.push_back(lib::Join(direct, "、"));
  if (!relayed.empty()) parts.push_back(lib::Join(relayed, "、"));
  if (!failed.empty()) parts.push_back(lib::Join(failed, "、") + " 无响应");
  // Groups always appear as direct, then relayed, then failed, separated by "；", whatever the peer
  // order.
  c.Detail = lib::Sprintf("测试了 %d 台在线设备：%s", slots.size(), lib::Join(parts, "；"));

  // The branch order ranks failures above relaying, and relaying above latency. The 300 ms test is
  // reached only when every peer answered and at least one is direct; for example, 20 ms and 400
  // ms direct gives kInfo.
  if (failed.size() == slots.size()) {
    c.Level = Level::kBad;
    c.Advice = "所有设备都连不上：检查本机防火墙或安全软件是否拦截 Quelmo，或重新连接一次。";
  } else if (!failed.empty()) {
    c.Level = Level::kWarn;
    c.Advice = "无响应的设备可能已休眠或断网，请在那台设备上打开 Quelmo 体检。";
  } else if (!relayed.empty() && direct.empty()) {
    c.Level = Level::kInfo;
    c.Advice = "目前都经中继转发，能用但速度受限；见“UDP 与 NAT”的建议。";
  } else if (slowest > std::chrono::milliseconds(300)) {
    c.Level = Level::kInfo;
    c.Advice = "延迟偏高，可能是跨运营商或经过远端中继。";
  }
  return c;
}

}  // namespace quelmo::checkup
