#include <gtest/gtest.h>

#include <mutex>

#include "buildinfo.h"
#include "checkup/checkup.h"
#include "checkup/fixture_test.h"

namespace quelmo::checkup {
namespace {

using namespace std::chrono_literals;
using fixture::FakePinger;
using fixture::lookupAnswers;
using fixture::status;

std::vector<std::string> ids(const Report& r) {
  std::vector<std::string> out;
  for (const Check& c : r.Checks) out.push_back(c.ID);
  return out;
}

const Check* find(const Report& r, const std::string& id) {
  for (const Check& c : r.Checks) {
    if (c.ID == id) return &c;
  }
  return nullptr;
}

HealthFunc healthy() {
  return [](const lib::Context&, const std::string&) { return lib::Error(); };
}

NetcheckFunc udp(bool works) {
  return [works](const lib::Context&) {
    netcheck::Report r;
    r.UDPv4 = works;
    return lib::Result<netcheck::Report>{r, {}};
  };
}

TEST(CheckupRun, NoDaemonAndNoURLGivesOnlyTheStateCheck) {
  Input in{.Status = nullptr,
           .ControlURL = "",
           .LookupHost = lookupAnswers({}),
           .FetchHealth = healthy(),
           .Ping = FakePinger().func(),
           .Netcheck = udp(true)};
  Report r = checkup::Run(lib::Context::Background(), in);
  EXPECT_EQ(ids(r), std::vector<std::string>{"state"});
  EXPECT_EQ(r.Level, Level::kBad);
  EXPECT_EQ(r.Verdict, "有问题：Quelmo 服务——服务没有响应");
  EXPECT_EQ(r.Next, "重新打开 Quelmo；电脑上确认 quelmod 正在运行（quelmo status）。");
}

TEST(CheckupRun, StoppedNodeWithWorkingNetwork) {
  ipn::Status st = status("Stopped");
  Input in{.Status = &st,
           .ControlURL = "https://login.example.com",
           .LookupHost = lookupAnswers({{"login.example.com", {"203.0.113.5"}}}),
           .FetchHealth = healthy(),
           .Ping = FakePinger().func(),
           .Netcheck = udp(true)};
  Report r = checkup::Run(lib::Context::Background(), in);
  EXPECT_EQ(ids(r), (std::vector<std::string>{"state", "control", "dns"}));
  EXPECT_EQ(r.Level, Level::kInfo);
  EXPECT_EQ(r.Verdict, "未连接：网络环境正常，连接后即可使用。");
  EXPECT_EQ(r.Next, "");
  EXPECT_EQ(find(r, "dns")->Detail, "login.example.com → 203.0.113.5");
}

// A URL with a user and password names only its host in the checks.
TEST(CheckupRun, NoURLPasswordInTheChecks) {
  ipn::Status st = status("Stopped");
  Input in{.Status = &st,
           .ControlURL = "https://u:pw-3Xz@login.example.com:8443",
           .LookupHost = lookupAnswers({}),
           .FetchHealth = [](const lib::Context&, const std::string&) {
             return lib::Error::New("refused");
           }};
  Report r = checkup::Run(lib::Context::Background(), in);
  ASSERT_NE(find(r, "dns"), nullptr);
  ASSERT_NE(find(r, "control"), nullptr);
  EXPECT_EQ(find(r, "dns")->Detail, "无法解析 login.example.com");
  EXPECT_EQ(find(r, "control")->Detail, "连不上 login.example.com（refused）");
  for (const Check& c : r.Checks) EXPECT_EQ(c.Detail.find("pw-3Xz"), std::string::npos) << c.ID;
}

TEST(CheckupRun, WhichProbesStart) {
  ipn::Status running = status("Running");
  ipn::Status tun = status("Running");
  tun.TUN = true;
  tun.Self.emplace();
  tun.Self->Name = "me.ovrel.net.";
  struct Case {
    const char* name;
    const ipn::Status* st;
    std::string url;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"address literal needs no lookup",
       &running,
       "https://203.0.113.5:443",
       {"state", "control", "udp", "paths", "mtu"}},
      {"bracketed IPv6 literal needs no lookup",
       &running,
       "https://[2001:db8::5]:443/",
       {"state", "control", "udp", "paths", "mtu"}},
      {"with TUN and Self the own name is looked up",
       &tun,
       "https://login.example.com",
       {"state", "control", "dns", "ridavize", "udp", "paths", "mtu"}},
  };
  for (const Case& c : cases) {
    Input in{.Status = c.st,
             .ControlURL = c.url,
             .LookupHost = lookupAnswers({}),
             .FetchHealth = healthy(),
             .Ping = FakePinger().func(),
             .Netcheck = udp(true)};
    EXPECT_EQ(ids(checkup::Run(lib::Context::Background(), in)), c.want) << c.name;
  }

  // Absent callbacks leave their checks out.
  Input bare{.Status = &tun, .ControlURL = "https://login.example.com"};
  EXPECT_EQ(ids(checkup::Run(lib::Context::Background(), bare)),
            (std::vector<std::string>{"state", "mtu"}));
}

TEST(CheckupRun, EmptyURLFallsBackToTheDefaultServer) {
  ipn::Status st = status("Stopped");
  std::string asked;
  std::mutex mu;
  Input in{.Status = &st, .FetchHealth = [&](const lib::Context&, const std::string& url) {
             std::lock_guard<std::mutex> lock(mu);
             asked = url;
             return lib::Error();
           }};
  checkup::Run(lib::Context::Background(), in);
  std::string base = buildinfo::kDefaultControlURL;
  while (!base.empty() && base.back() == '/') base.pop_back();
  EXPECT_EQ(asked, base + "/health");
}

TEST(CheckupRun, RunningWithoutPeersIsNormal) {
  ipn::Status st = status("Running");
  Input in{.Status = &st,
           .ControlURL = "https://203.0.113.5",
           .FetchHealth = healthy(),
           .Ping = FakePinger().func(),
           .Netcheck = udp(true)};
  Report r = checkup::Run(lib::Context::Background(), in);
  EXPECT_EQ(r.Verdict, "一切正常：网络里没有其他在线设备");
  const Check* mtu = find(r, "mtu");
  ASSERT_NE(mtu, nullptr);
  EXPECT_EQ(mtu->Name, "隧道 MTU");
  EXPECT_EQ(mtu->Level, Level::kOK);
  EXPECT_EQ(mtu->Detail, "1280 字节（IPv6 最小值，几乎所有网络都能通过）");
  EXPECT_EQ(mtu->Advice, "");
}

TEST(CheckupRun, SlowPeerIsStillNormal) {
  ipn::Status st =
      status("Running", {{.host = "a", .ip = "100.64.0.2"}, {.host = "b", .ip = "100.64.0.3"}});
  FakePinger pinger;
  pinger.set("100.64.0.2", {{.latency = 20ms}});
  pinger.set("100.64.0.3", {{.latency = 400ms}});
  Input in{.Status = &st, .ControlURL = "https://203.0.113.5", .Ping = pinger.func()};
  Report r = checkup::Run(lib::Context::Background(), in);
  EXPECT_EQ(r.Level, Level::kInfo);
  EXPECT_EQ(r.Verdict, "一切正常：测试了 2 台在线设备：a（直连 20 毫秒）、b（直连 400 毫秒）");
}

TEST(CheckupRun, AllPeersFailingTurnsMTUIntoInfo) {
  ipn::Status st = status("Running", {{.host = "a", .ip = "100.64.0.2"}});
  Input in{.Status = &st,
           .ControlURL = "https://203.0.113.5",
           .FetchHealth = healthy(),
           .Ping = FakePinger().func(),
           .Netcheck = udp(true)};
  Report r = checkup::Run(lib::Context::Background(), in);
  EXPECT_EQ(r.Level, Level::kBad);
  EXPECT_EQ(r.Verdict, "有问题：到其他设备的连接——测试了 1 台在线设备：a 无响应");
  const Check* mtu = find(r, "mtu");
  EXPECT_EQ(mtu->Level, Level::kInfo);
  EXPECT_EQ(mtu->Advice,
            "如果小数据能通、大文件或网页加载卡住，多半是上游 PPPoE/隧道的 MTU "
            "更小：在路由器把 WAN MTU 设为 1492 或更低。");
}

TEST(CheckupRun, NoUDPWithADirectPeerNotesTheRelayInMTU) {
  ipn::Status st =
      status("Running",
             {{.host = "a", .ip = "100.64.0.2", .active = true, .curAddr = "198.51.100.7:41641"}});
  FakePinger pinger;
  pinger.set("100.64.0.2", {{.latency = 10ms}});
  Input in{.Status = &st,
           .ControlURL = "https://203.0.113.5",
           .Ping = pinger.func(),
           .Netcheck = udp(false)};
  Report r = checkup::Run(lib::Context::Background(), in);
  EXPECT_EQ(find(r, "udp")->Level, Level::kInfo);
  EXPECT_EQ(find(r, "mtu")->Detail,
            "1280 字节（IPv6 最小值，几乎所有网络都能通过）；当前走中继（TCP），不受 MTU 影响");
}

TEST(CheckupRun, HealthMessagesComeLast) {
  ipn::Status st = status("Running");
  st.Health = {"DNS 配置失败", "时钟不准"};
  Input in{.Status = &st, .ControlURL = "https://203.0.113.5", .FetchHealth = healthy()};
  Report r = checkup::Run(lib::Context::Background(), in);
  EXPECT_EQ(ids(r), (std::vector<std::string>{"state", "control", "mtu", "health"}));
  const Check& h = r.Checks.back();
  EXPECT_EQ(h.Name, "运行提示");
  EXPECT_EQ(h.Level, Level::kWarn);
  EXPECT_EQ(h.Detail, "DNS 配置失败；时钟不准");
  EXPECT_EQ(r.Verdict, "需要注意：运行提示——DNS 配置失败；时钟不准");
  EXPECT_EQ(r.Next, "按提示处理；无法解决时在“分享诊断”里附上本报告。");
}

// Every probe takes the same time; together they take about that once.
TEST(CheckupRun, ProbesRunSideBySide) {
  constexpr auto kProbe = 300ms;
  ipn::Status st = status("Running", {{.host = "a", .ip = "100.64.0.2"}});
  st.TUN = true;
  st.Self.emplace();
  st.Self->Name = "me.";
  FakePinger pinger;
  pinger.set("100.64.0.2", {{.latency = 1ms, .delay = kProbe / 2}});
  Input in{
      .Status = &st,
      .ControlURL = "https://login.example.com",
      .LookupHost =
          [&](const lib::Context& ctx, const std::string&) {
            (void)ctx.Sleep(kProbe);  // a slow lookup; the wait is what counts
            return lib::Result<std::vector<std::string>>{{"203.0.113.5"}, {}};
          },
      .FetchHealth = [&](const lib::Context& ctx, const std::string&) { return ctx.Sleep(kProbe); },
      .Ping = pinger.func(),
      .Netcheck =
          [&](const lib::Context& ctx) {
            (void)ctx.Sleep(kProbe);  // a slow probe; the wait is what counts
            netcheck::Report r;
            r.UDPv4 = true;
            return lib::Result<netcheck::Report>{r, {}};
          }};
  auto start = lib::Clock::now();
  Report r = checkup::Run(lib::Context::Background(), in);
  auto took = lib::Clock::now() - start;
  EXPECT_EQ(ids(r), (std::vector<std::string>{"state", "control", "dns", "ridavize", "udp", "paths",
                                              "mtu"}));
  EXPECT_GE(took, kProbe);
  EXPECT_LT(took, 3 * kProbe) << "serial probes would take 5 × " << kProbe.count() << " ms";
}

// Probes that would hang end with the caller's context, each as its own failure.
TEST(CheckupRun, CallerDeadlineEndsHungProbes) {
  ipn::Status st = status("Running", {{.host = "a", .ip = "100.64.0.2"}});
  FakePinger pinger;
  pinger.set("100.64.0.2", {{.latency = 1ms, .delay = 1h}});
  auto hang = [](const lib::Context& ctx) { return ctx.Sleep(std::chrono::hours(1)); };
  Input in{.Status = &st,
           .ControlURL = "https://login.example.com",
           .LookupHost =
               [&](const lib::Context& ctx, const std::string&) {
                 return lib::Result<std::vector<std::string>>{{}, hang(ctx)};
               },
           .FetchHealth = [&](const lib::Context& ctx, const std::string&) { return hang(ctx); },
           .Ping = pinger.func(),
           .Netcheck =
               [&](const lib::Context& ctx) {
                 return lib::Result<netcheck::Report>{{}, hang(ctx)};
               }};
  auto start = lib::Clock::now();
  Report r = checkup::Run(lib::WithTimeout(lib::Context::Background(), 200ms), in);
  EXPECT_LT(lib::Clock::now() - start, 2s);
  EXPECT_EQ(find(r, "control")->Detail, "连不上 login.example.com（context deadline exceeded）");
  EXPECT_EQ(find(r, "dns")->Level, Level::kBad);
  EXPECT_EQ(find(r, "udp")->Detail, "未能完成网络探测");
  EXPECT_EQ(find(r, "paths")->Detail, "测试了 1 台在线设备：a 无响应");
  EXPECT_EQ(r.Verdict, "有问题：协调服务——连不上 login.example.com（context deadline exceeded）");
}

}  // namespace
}  // namespace quelmo::checkup
