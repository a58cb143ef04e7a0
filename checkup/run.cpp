/*
 * Runs the checkup. The state check comes first. Each probe whose callbacks and status allow it
 * then runs on its own thread and stores its check under its ID in a map guarded by mu. After
 * every thread joins, the checks are added in a fixed order, followed by the MTU and health checks
 * and the verdict. Those maps and the netcheck report are read only after the join.
 */
#include <map>
#include <mutex>
#include <thread>

#include "buildinfo.h"
#include "checkup/checks.h"
#include "checkup/checkup.h"
#include "checkup/url_host.h"
#include "lib/netip.h"
#include "lib/strings.h"

namespace quelmo::checkup {
namespace {

// The probes' results in the order the report shows them.
constexpr const char* kProbeOrder[] = {"control", "dns", "ridavize", "udp", "paths"};

// A host that already parses as an address has nothing for DNS to resolve, so the dns probe is
// skipped.
bool isAddressLiteral(const std::string& host) { return !lib::netip::ParseAddr(host).err; }

Check mtuCheck(const std::optional<netcheck::Report>& udp, const Check* paths) {
  Check c{.ID = "mtu",
          .Name = "隧道 MTU",
          .Level = Level::kOK,
          .Detail = "1280 字节（IPv6 最小值，几乎所有网络都能通过）",
          .Advice = ""};
  // The relay note appears only when netcheck ran and saw neither UDPv4 nor UDPv6.
  if (udp && !udp->UDPv4 && !udp->UDPv6) c.Detail += "；当前走中继（TCP），不受 MTU 影响";
  // A paths result of kWarn or kBad raises this check to kInfo with the router advice.
  if (paths != nullptr && paths->Level >= Level::kWarn) {
    c.Level = Level::kInfo;
    c.Advice =
        "如果小数据能通、大文件或网页加载卡住，多半是上游 PPPoE/隧道的 MTU 更小：在路由器把 WAN "
        "MTU "
        "设为 1492 或更低。";
  }
  return c;
}

Check healthCheck(const std::vector<std::string>& messages) {
  return Check{.ID = "health",
               .Name = "运行提示",
               .Level = Level::kWarn,
               .Detail = lib::Join(messages, "；"),
               .Advice = "按提示处理；无法解决时在“分享诊断”里附上本报告。"};
}

}  // namespace

Report Run(const lib::Context& ctx, const Input& in) {
  Report rep;
  rep.At = lib::Time::Now();
  const ipn::Status* st = in.Status;
  const bool running = st != nullptr && st->BackendState == ipn::kRunning;
  rep.add(stateCheck(st));

  Input probe = in;
  // The default URL is used only when there is a status. With a null status and no URL, host stays
  // empty, so dns and control are both skipped.
  if (probe.ControlURL.empty() && st != nullptr) probe.ControlURL = buildinfo::kDefaultControlURL;
  const std::string host = hostOf(probe.ControlURL);

  std::mutex mu;
  std::map<std::string, Check> done;          // guarded by mu
  std::optional<netcheck::Report> udpReport;  // guarded by mu
  {
    std::vector<std::jthread> tasks;
    // id and build are copied into each task, while build's own captures are references that stay
    // valid until the block's jthreads join. The ID is set after build returns, so builders need
    // not set it.
    auto start = [&](const char* id, auto build) {
      tasks.emplace_back([&, id, build] {
        Check c = build();
        c.ID = id;
        std::lock_guard<std::mutex> lock(mu);
        done[id] = std::move(c);
      });
    };
    if (probe.LookupHost && !host.empty() && !isAddressLiteral(host)) {
      start("dns", [&] { return dnsCheck(ctx, host, probe); });
    }
    if (probe.FetchHealth && !probe.ControlURL.empty()) {
      start("control", [&] { return controlCheck(ctx, probe); });
    }
    if (running && probe.LookupHost && st->Self && st->TUN) {
      start("ridavize", [&] { return ridavIZECheck(ctx, probe); });
    }
    if (running && probe.Netcheck) {
      start("udp", [&] {
        UDPOutcome out = udpCheck(ctx, probe);
        // This lock is released when the lambda returns, before the wrapper in start locks mu
        // again to store the check.
        std::lock_guard<std::mutex> lock(mu);
        udpReport = std::move(out.report);
        return out.check;
      });
    }
    if (running && probe.Ping) {
      start("paths", [&] { return pathsCheck(ctx, probe); });
    }
  }  // joins every task

  // kProbeOrder fixes the report's order rather than the order in which probes finished; the state
  // check is already first.
  for (const char* id : kProbeOrder) {
    if (auto it = done.find(id); it != done.end()) rep.add(it->second);
  }
  if (running) {
    auto paths = done.find("paths");
    // The MTU check is added only when running; without a paths result it gets nullptr and stays
    // kOK.
    rep.add(mtuCheck(udpReport, paths == done.end() ? nullptr : &paths->second));
  }
  // Health messages become one warning even when the node is not running.
  if (st != nullptr && !st->Health.empty()) rep.add(healthCheck(st->Health));
  rep.summarize(running);
  return rep;
}

}  // namespace quelmo::checkup
