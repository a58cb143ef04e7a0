#include <chrono>

#include "checkup/checks.h"
#include "lib/format.h"

namespace quelmo::checkup {
namespace {

// The preferred relay and its latency, when the probe measured it.
std::string relayNote(const netcheck::Report& r) {
  if (r.PreferredDERP == 0 || !r.RegionLatency) return "";
  auto it = r.RegionLatency->find(r.PreferredDERP);
  if (it == r.RegionLatency->end()) return "";
  return lib::Sprintf("，最近的中继%s %d 毫秒", lib::Sprintf("（编号 %d）", r.PreferredDERP),
                      wholeMillis(it->second));
}

// A peer already talks to us straight over UDP, whatever the probe said.
bool anyDirectPeer(const ipn::Status* st) {
  if (st == nullptr) return false;
  for (const auto& [key, peer] : st->Peer) {
    if (peer.Active && !peer.CurAddr.empty()) return true;
  }
  return false;
}

}  // namespace

UDPOutcome udpCheck(const lib::Context& ctx, const Input& in) {
  UDPOutcome out{
      .check = {.ID = "", .Name = "UDP 与 NAT", .Level = Level::kInfo, .Detail = "", .Advice = ""},
      .report = std::nullopt};
  Check& c = out.check;
  lib::Result<netcheck::Report> r = in.Netcheck(lib::WithTimeout(ctx, kNetcheckTimeout));
  if (r.err) {
    c.Detail = "未能完成网络探测";
    c.Advice = "稍后再试。";
    return out;
  }
  const netcheck::Report& rep = r.value;
  const std::string note = relayNote(rep);
  if (rep.UDPv4 || rep.UDPv6) {
    if (rep.MappingVariesByDestIP) {
      c.Detail = "严格型 NAT（对称 NAT），和同样处在严格 NAT 后的设备可能只能走中继" + note;
      c.Advice = "可在路由器开启 UPnP / NAT-PMP，或让其中一台设备使用公网 IPv6。";
    } else {
      c.Level = Level::kOK;
      c.Detail = "UDP 正常，NAT 类型利于直连" + note;
      if (rep.UDPv6) c.Detail += "，支持 IPv6";
    }
  } else if (anyDirectPeer(in.Status)) {
    c.Detail = "UDP 探测未收到响应，但已有设备通过直连通信";
    c.Advice = "当前设备直连仍可使用；探测服务器与实际设备连接的结果可能不同。";
  } else {
    c.Level = Level::kWarn;
    c.Detail = "UDP 探测未收到响应，直连条件暂未确认" + note;
    c.Advice = "探测无响应不等于所有 UDP 都被拦截；请结合设备连接测试、中继准入和当前网络检查。";
  }
  out.report = std::move(r.value);
  return out;
}

}  // namespace quelmo::checkup
