/*
 * Checks whether one device of a Snapshot is reachable. The steps run in a fixed order: validate
 * the port, require a connected node, look up the row, ping its address, then, unless the port is
 * 0, open a TCP connection to it. Each network step has its own timeout. A failed ping or dial
 * only changes the result's flags and message, so TCP is attempted even after a failed ping.
 */
#include "clientview/conntest.h"

#include <chrono>

#include "lib/format.h"
#include "lib/sys/address.h"
#include "lib/unicase.h"

namespace quelmo::clientview {
namespace {

constexpr auto kPingTimeout = std::chrono::seconds(5);
constexpr auto kDialTimeout = std::chrono::seconds(4);

// Name is compared case-folded with the target as typed, and DNSName with one trailing dot
// removed; Address and ID must match exactly. The first matching row in snapshot order wins.
const Peer* FindPeer(const Snapshot& snap, std::string_view target) {
  std::string_view dns = target;
  if (dns.ends_with('.')) dns.remove_suffix(1);
  for (const Peer& p : snap.Peers) {
    if (lib::EqualFold(p.Name, target) || lib::EqualFold(p.DNSName, dns) || p.Address == target ||
        p.ID == target) {
      return &p;
    }
  }
  return nullptr;
}

void RunPing(const lib::Context& ctx, const PingFunc& ping, const std::string& address,
             TestResult& r) {
  // The 5 s limit is layered on the caller's context, so an earlier caller deadline still applies.
  lib::Result<ovrelcfg::PingResult> res = ping(lib::WithTimeout(ctx, kPingTimeout), address);
  // A transport error and an answer that carries its own Err are treated alike: Tunnel stays false
  // and Path stays empty.
  if (res.err || !res.value.Err.empty()) {
    r.Message = "隧道暂不可达，请确认双方已连接，并检查网络和设备授权。";
    return;
  }
  r.Tunnel = true;
  // Latency is in nanoseconds: 12,340,000 ns gives 12.34 ms, printed below as 12.3.
  r.LatencyMS = static_cast<double>(res.value.Latency.count()) / 1e6;
  // Any nonzero DERP region means the ping went through a relay.
  r.Path = res.value.DERPRegionID != 0 ? kPathRelay : kPathDirect;
  r.Message = lib::Sprintf("隧道可达 · %s · %.1f ms。", r.Path, r.LatencyMS);
}

}  // namespace

lib::Result<TestResult> TestWithDialer(const lib::Context& ctx, std::string_view target, int port,
                                       const PingFunc& ping, const DialFunc& dial,
                                       const Snapshot& snap) {
  using R = lib::Result<TestResult>;
  TestResult r;
  r.Target = target;
  r.Port = port;
  // Checked first, so a bad port is reported even when the node is not connected. Port 0 is
  // allowed and means tunnel only.
  if (port < 0 || port > 65535) {
    return R{r, lib::Error::New("端口应在 1–65535 之间，0 表示只测试隧道")};
  }
  if (!snap.Connected) return R{r, lib::Error::New("本机尚未连接，请先连接 Quelmo")};
  const Peer* peer = FindPeer(snap, target);
  // Rows whose address is the "—" placeholder cannot be pinged, so they are refused like unknown
  // targets.
  if (peer == nullptr || peer->Address == kNone) {
    return R{r, lib::Error::New("请选择当前设备列表中的目标")};
  }
  r.Target = peer->Name;

  RunPing(ctx, ping, peer->Address, r);
  // Tunnel-only requests end here whatever the ping gave, with a note that the application port
  // was not checked.
  if (port == 0) {
    r.Message += " 此测试不验证应用端口；访问失败时请测试所需 TCP 端口。";
    return R{r, {}};
  }
  // The ping has already run when an empty dialer is refused.
  if (!dial) return R{r, lib::Error::New("TCP 测试的网络通道不可用")};
  const std::string address = lib::sys::JoinHostPort(peer->Address, port);
  lib::Result<std::unique_ptr<lib::sys::Conn>> conn =
      dial(lib::WithTimeout(ctx, kDialTimeout), "tcp", address);
  // A refused or timed-out connection is a result for the user, not an error.
  if (conn.err || conn.value == nullptr) {
    r.Message += lib::Sprintf(" TCP %d 未连通，请检查目标服务、访问策略与防火墙。", port);
    return R{r, {}};
  }
  (void)conn.value->Close();  // the connection was the test; it carried nothing
  r.TCP = true;
  r.Message += lib::Sprintf(" TCP %d 可达。", port);
  return R{r, {}};
}

lib::Result<TestResult> Test(const lib::Context& ctx, std::string_view target, int port,
                             const PingFunc& ping, const Snapshot& snap) {
  return TestWithDialer(ctx, target, port, ping, lib::sys::Dial, snap);
}

}  // namespace quelmo::clientview
