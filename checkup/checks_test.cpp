/*
 * Table-driven tests for each check builder. Every case feeds a fixture status or fake callback
 * into one builder and compares Name, Level, Detail and Advice with exact strings. The fakes stand
 * in for the DNS lookup, health fetch, netcheck and ping, so the tests pin each builder's
 * branches. They also pin how latencies are truncated and, for the paths check, which peers are
 * chosen, when a ping is repeated and that peers are pinged in parallel. Only stateCheck's result
 * is expected to carry its own ID here; the other builders leave it to Run.
 */
#include "checkup/checks.h"

#include <gtest/gtest.h>

#include "checkup/fixture_test.h"

namespace quelmo::checkup {
namespace {

using namespace std::chrono_literals;
using fixture::FakePinger;
using fixture::lookupAnswers;
using fixture::Peer;
using fixture::status;

// A null state stands for "no status at all". The cases cover each backend state name, and also
// show that a lower-case or empty name gets the same disconnected finding as "Stopped".
TEST(StateCheck, EachBackendState) {
  struct Case {
    const char* state;  // nullptr: no status
    Level level;
    const char* detail;
    const char* advice;
  };
  const Case cases[] = {
      {nullptr, Level::kBad, "服务没有响应",
       "重新打开 Quelmo；电脑上确认 quelmod 正在运行（quelmo status）。"},
      {"Running", Level::kOK, "已连接，本机地址 100.64.0.1", ""},
      {"Starting", Level::kWarn, "正在连接", "稍等几秒再体检；一直卡住请看下面的网络检查。"},
      {"NeedsLogin", Level::kBad, "需要重新登录", "重新登录 Quelmo 账号。"},
      {"NeedsMachineAuth", Level::kWarn, "等待管理员批准这台设备",
       "请网络管理员在管理后台“设备中心”批准。"},
      {"Stopped", Level::kInfo, "已断开", "点击“连接”。"},
      {"running", Level::kInfo, "已断开", "点击“连接”。"},  // names compare exactly
      {"", Level::kInfo, "已断开", "点击“连接”。"},
  };
  for (const Case& c : cases) {
    // status() needs a non-null name, so a null state still builds a status from "", but the
    // pointer passed on the next line is null, so that status is never read.
    ipn::Status st = status(c.state ? c.state : "");
    Check got = stateCheck(c.state ? &st : nullptr);
    EXPECT_EQ(got.ID, "state");
    EXPECT_EQ(got.Name, "Quelmo 服务");
    EXPECT_EQ(got.Level, c.level) << (c.state ? c.state : "null");
    EXPECT_EQ(got.Detail, c.detail);
    EXPECT_EQ(got.Advice, c.advice);
  }
  ipn::Status bare = status("Running");
  bare.OvrelIPs.clear();
  EXPECT_EQ(stateCheck(&bare).Detail, "已连接");
}

// Each case pins one branch of dnsCheck. A host missing from the fake map (a lookup error) and an
// empty answer list are both kBad. Any answer that parses as private, loopback or unspecified
// gives kWarn naming that answer, even when it comes second. Unparseable answers never count as
// internal, and the OK detail shows the first answer even when it is "not-an-ip".
TEST(DNSCheck, Answers) {
  const std::string kBadAdvice =
      "检查当前网络是否能上网；路由器或公司网络可能拦截了 DNS，可换一个网络（如手机热点）再试。";
  const std::string kHijack = "DNS 可能被劫持或配置了错误的 hosts，请检查路由器 DNS 设置。";
  struct Case {
    std::map<std::string, std::vector<std::string>> answers;
    Level level;
    std::string detail;
    std::string advice;
  };
  const Case cases[] = {
      {{}, Level::kBad, "无法解析 c.example", kBadAdvice},
      {{{"c.example", {}}}, Level::kBad, "无法解析 c.example", kBadAdvice},
      {{{"c.example", {"203.0.113.9", "192.168.1.10"}}},
       Level::kWarn,
       "c.example 被解析到内网地址 192.168.1.10",
       kHijack},
      {{{"c.example", {"not-an-ip", "127.0.0.1"}}},
       Level::kWarn,
       "c.example 被解析到内网地址 127.0.0.1",
       kHijack},
      {{{"c.example", {"::"}}}, Level::kWarn, "c.example 被解析到内网地址 ::", kHijack},
      {{{"c.example", {"fd00::1"}}}, Level::kWarn, "c.example 被解析到内网地址 fd00::1", kHijack},
      {{{"c.example", {"not-an-ip", "203.0.113.9"}}}, Level::kOK, "c.example → not-an-ip", ""},
  };
  for (const Case& c : cases) {
    // Every other Input member stays empty; dnsCheck reads only LookupHost.
    Input in{.LookupHost = lookupAnswers(c.answers)};
    Check got = dnsCheck(lib::Context::Background(), "c.example", in);
    EXPECT_EQ(got.Name, "系统 DNS");
    EXPECT_EQ(got.Level, c.level) << c.detail;
    EXPECT_EQ(got.Detail, c.detail);
    EXPECT_EQ(got.Advice, c.advice);
  }
}

TEST(RidavIZECheck, MatchesOwnAddress) {
  ipn::Status st = status("Running");
  st.OvrelIPs = {fixture::addr("100.64.0.1"), fixture::addr("fd7a::1")};
  st.Self.emplace();
  st.Self->Name = "me.ovrel.net.";
  struct Case {
    std::map<std::string, std::vector<std::string>> answers;
    Level level;
    std::string detail;
  };
  const Case cases[] = {
      {{}, Level::kWarn, "系统解析不了本机名 me.ovrel.net"},
      {{{"me.ovrel.net", {"10.1.1.1", "fd7a::1"}}}, Level::kOK, "me.ovrel.net → fd7a::1"},
      {{{"me.ovrel.net", {"10.1.1.1", "10.1.1.2"}}},
       Level::kWarn,
       "me.ovrel.net 被解析到 10.1.1.1，不是本机地址"},
  };
  for (const Case& c : cases) {
    Input in{.Status = &st, .LookupHost = lookupAnswers(c.answers)};
    Check got = ridavIZECheck(lib::Context::Background(), in);
    EXPECT_EQ(got.Name, "设备名解析（RidavIZE）");
    EXPECT_EQ(got.Level, c.level) << c.detail;
    EXPECT_EQ(got.Detail, c.detail);
    // The two warnings have different advice texts, so only whether advice is empty is compared:
    // it is empty exactly for the OK case.
    EXPECT_EQ(got.Advice.empty(), c.level == Level::kOK);
  }
}

// The URL has a port and two trailing slashes. All trailing slashes are removed before "/health"
// is appended. The failure detail shows the host without scheme or port, plus only the final part
// of the fake's error text.
TEST(ControlCheck, HealthURLAndFailureText) {
  std::string asked;
  Input in{.ControlURL = "https://login.example.com:8443//",
           .FetchHealth = [&](const lib::Context&, const std::string& url) {
             asked = url;
             return lib::Error::New("Get \"" + url + "\": dial tcp: i/o timeout");
           }};
  Check got = controlCheck(lib::Context::Background(), in);
  EXPECT_EQ(asked, "https://login.example.com:8443/health");
  EXPECT_EQ(got.Name, "协调服务");
  EXPECT_EQ(got.Level, Level::kBad);
  EXPECT_EQ(got.Detail, "连不上 login.example.com（i/o timeout）");
  EXPECT_EQ(got.Advice,
            "已建立的设备连接通常仍可使用；请检查网络、代理或防火墙是否拦截了 HTTPS，稍后再试。");

  // This fetch sleeps 30 ms on its context, so the measured time is never 0. The exact figure
  // varies, so only its prefix, its suffix and that it is not 0 ms are checked.
  in.FetchHealth = [](const lib::Context& ctx, const std::string&) { return ctx.Sleep(30ms); };
  got = controlCheck(lib::Context::Background(), in);
  EXPECT_EQ(got.Level, Level::kOK);
  EXPECT_TRUE(got.Detail.starts_with("可访问，耗时 ")) << got.Detail;
  EXPECT_TRUE(got.Detail.ends_with(" 毫秒")) << got.Detail;
  EXPECT_EQ(got.Detail.find("耗时 0 毫秒"), std::string::npos) << got.Detail;
  EXPECT_EQ(got.Advice, "");
}

// report() builds a netcheck result whose region 3 took 12900 µs, shown truncated as 12 ms. A
// relay latency appears only when the preferred region has a measurement: region 9 is not in the
// map, so that case shows none. A NAT whose mapping varies by destination is only kInfo even
// though UDPv6 works. No UDP at all is kWarn, unless a peer is active, which lowers it to kInfo.
TEST(UDPCheck, ProbeOutcomes) {
  const std::string kSymAdvice = "可在路由器开启 UPnP / NAT-PMP，或让其中一台设备使用公网 IPv6。";
  const std::string kWarnAdvice =
      "探测无响应不等于所有 UDP 都被拦截；请结合设备连接测试、中继准入和当前网络检查。";
  auto report = [](bool v4, bool v6, bool varies, int64_t preferred) {
    netcheck::Report r;
    r.UDPv4 = v4;
    r.UDPv6 = v6;
    r.MappingVariesByDestIP = varies;
    r.PreferredDERP = preferred;
    r.RegionLatency = std::map<int64_t, lib::Duration>{{3, 12900us}, {5, 40ms}};
    return r;
  };
  // The two statuses differ only in Active; both peers have the same current address.
  ipn::Status direct =
      status("Running",
             {{.host = "a", .ip = "100.64.0.2", .active = true, .curAddr = "198.51.100.7:41641"}});
  ipn::Status idle =
      status("Running",
             {{.host = "a", .ip = "100.64.0.2", .active = false, .curAddr = "198.51.100.7:41641"}});
  struct Case {
    const char* name;
    std::optional<netcheck::Report> rep;  // absent: the probe fails
    const ipn::Status* st;
    Level level;
    std::string detail;
    std::string advice;
  };
  const Case cases[] = {
      {"probe fails", std::nullopt, nullptr, Level::kInfo, "未能完成网络探测", "稍后再试。"},
      {"v4 with measured relay", report(true, false, false, 3), nullptr, Level::kOK,
       "UDP 正常，NAT 类型利于直连，最近的中继（编号 3） 12 毫秒", ""},
      {"v6 too, relay not measured", report(true, true, false, 9), nullptr, Level::kOK,
       "UDP 正常，NAT 类型利于直连，支持 IPv6", ""},
      {"hard NAT", report(false, true, true, 0), nullptr, Level::kInfo,
       "严格型 NAT（对称 NAT），和同样处在严格 NAT 后的设备可能只能走中继", kSymAdvice},
      {"no UDP", report(false, false, false, 5), &idle, Level::kWarn,
       "UDP 探测未收到响应，直连条件暂未确认，最近的中继（编号 5） 40 毫秒", kWarnAdvice},
      {"no UDP but a peer is direct", report(false, false, false, 5), &direct, Level::kInfo,
       "UDP 探测未收到响应，但已有设备通过直连通信",
       "当前设备直连仍可使用；探测服务器与实际设备连接的结果可能不同。"},
  };
  for (const Case& c : cases) {
    // The fake captures the case by reference, which is fine because it is used only within this
    // iteration. A failed probe returns an error, and the outcome must then carry no report.
    Input in{.Status = c.st, .Netcheck = [&c](const lib::Context&) {
               using R = lib::Result<netcheck::Report>;
               return c.rep ? R{*c.rep, {}} : R{{}, lib::Error::New("netcheck: timed out")};
             }};
    UDPOutcome got = udpCheck(lib::Context::Background(), in);
    EXPECT_EQ(got.check.Name, "UDP 与 NAT");
    EXPECT_EQ(got.check.Level, c.level) << c.name;
    EXPECT_EQ(got.check.Detail, c.detail) << c.name;
    EXPECT_EQ(got.check.Advice, c.advice) << c.name;
    EXPECT_EQ(got.report.has_value(), c.rep.has_value()) << c.name;
  }
}

// Neither peer qualifies, one being offline and one having no mesh address, so nothing is pinged
// and the result is kInfo with no advice.
TEST(PathsCheck, NoOnlinePeers) {
  ipn::Status st = status("Running", {{.host = "off", .ip = "100.64.0.2", .online = false},
                                      {.host = "noaddr", .ip = ""}});
  FakePinger pinger;
  Input in{.Status = &st, .Ping = pinger.func()};
  Check got = pathsCheck(lib::Context::Background(), in);
  EXPECT_EQ(got.Name, "到其他设备的连接");
  EXPECT_EQ(got.Level, Level::kInfo);
  EXPECT_EQ(got.Detail, "网络里没有其他在线设备");
  EXPECT_EQ(got.Advice, "");
  EXPECT_TRUE(pinger.calls().empty());
}

// Seven online peers, and only z is active. Sorting puts active peers first and the rest by host
// name, then keeps five: z, b, c, d, e. Answers are set only for those five, so pinging f or g
// would have shown up as a failure as well as in the call count.
TEST(PathsCheck, PingsFiveActiveFirstThenByName) {
  ipn::Status st = status("Running", {{.host = "g", .ip = "100.64.0.7"},
                                      {.host = "f", .ip = "100.64.0.6"},
                                      {.host = "e", .ip = "100.64.0.5"},
                                      {.host = "d", .ip = "100.64.0.4"},
                                      {.host = "z", .ip = "100.64.0.26", .active = true},
                                      {.host = "c", .ip = "100.64.0.3"},
                                      {.host = "b", .ip = "100.64.0.2"}});
  FakePinger pinger;
  for (const char* ip : {"100.64.0.26", "100.64.0.2", "100.64.0.3", "100.64.0.4", "100.64.0.5"}) {
    pinger.set(ip, {{.latency = 20ms}});
  }
  Input in{.Status = &st, .Ping = pinger.func()};
  Check got = pathsCheck(lib::Context::Background(), in);
  EXPECT_EQ(got.Level, Level::kOK);
  EXPECT_EQ(
      got.Detail,
      "测试了 5 台在线设备：z（直连 20 毫秒）、b（直连 20 毫秒）、c（直连 20 毫秒）、d（直连 20 "
      "毫秒）、e（直连 20 毫秒）");
  std::map<std::string, int> calls = pinger.calls();
  EXPECT_EQ(calls.size(), 5u);
  EXPECT_EQ(calls.count("100.64.0.6") + calls.count("100.64.0.7"), 0u);
}

// The status lists b before a, but the check sorts by name, so a is reported first. relay35 is
// 35.9 ms via region 2, shown as relayed 35 ms. direct400 makes the slowest latency 400 ms, over
// 300 ms, so the result is kInfo. errs answers with an Err, so it counts as failed, and its 900 ms
// still enters the slowest latency. Failed peers are listed after the direct and relayed ones.
TEST(PathsCheck, LevelsAndDetail) {
  using A = FakePinger::Answer;
  const A direct20{.latency = 20ms}, direct400{.latency = 400ms},
      relay35{.latency = 35900us, .region = 2};
  const A fails{.fails = true}, errs{.latency = 900ms, .err = "timeout"};
  struct Case {
    const char* name;
    std::vector<A> a, b;  // answers of peers "a" and "b"
    Level level;
    std::string detail;
    std::string advice;
  };
  const Case cases[] = {
      {"all direct and quick",
       {direct20},
       {direct20},
       Level::kOK,
       "测试了 2 台在线设备：a（直连 20 毫秒）、b（直连 20 毫秒）",
       ""},
      {"slow direct",
       {direct20},
       {direct400},
       Level::kInfo,
       "测试了 2 台在线设备：a（直连 20 毫秒）、b（直连 400 毫秒）",
       "延迟偏高，可能是跨运营商或经过远端中继。"},
      {"only relayed",
       {relay35},
       {relay35},
       Level::kInfo,
       "测试了 2 台在线设备：a（中继 35 毫秒）、b（中继 35 毫秒）",
       "目前都经中继转发，能用但速度受限；见“UDP 与 NAT”的建议。"},
      {"one fails, direct listed first",
       {fails},
       {direct20},
       Level::kWarn,
       "测试了 2 台在线设备：b（直连 20 毫秒）；a 无响应",
       "无响应的设备可能已休眠或断网，请在那台设备上打开 Quelmo 体检。"},
      {"all fail, an Err answer too",
       {errs},
       {fails},
       Level::kBad,
       "测试了 2 台在线设备：a、b 无响应",
       "所有设备都连不上：检查本机防火墙或安全软件是否拦截 Quelmo，或重新连接一次。"},
      // A failed answer's latency still counts as the largest, but failure ranks first.
      {"direct, relayed and failed",
       {relay35},
       {errs},
       Level::kWarn,
       "测试了 2 台在线设备：a（中继 35 毫秒）；b 无响应",
       "无响应的设备可能已休眠或断网，请在那台设备上打开 Quelmo 体检。"},
  };
  for (const Case& c : cases) {
    ipn::Status st =
        status("Running", {{.host = "b", .ip = "100.64.0.3"}, {.host = "a", .ip = "100.64.0.2"}});
    FakePinger pinger;
    pinger.set("100.64.0.2", c.a);
    pinger.set("100.64.0.3", c.b);
    Input in{.Status = &st, .Ping = pinger.func()};
    Check got = pathsCheck(lib::Context::Background(), in);
    EXPECT_EQ(got.Level, c.level) << c.name;
    EXPECT_EQ(got.Detail, c.detail) << c.name;
    EXPECT_EQ(got.Advice, c.advice) << c.name;
  }
}

// A first answer with no Err gets a second ping. Only a clean second answer replaces it, and a
// first answer that failed or carried an Err is final. The call count per address shows whether
// that retry happened.
TEST(PathsCheck, SecondPingConfirmsAnAnswer) {
  using A = FakePinger::Answer;
  struct Case {
    const char* name;
    std::vector<A> answers;
    int calls;
    std::string detail;
  };
  const Case cases[] = {
      {"second answer replaces the first",
       {{.latency = 90ms}, {.latency = 10ms}},
       2,
       "测试了 1 台在线设备：a（直连 10 毫秒）"},
      {"a failing second keeps the first",
       {{.latency = 90ms}, {.fails = true}},
       2,
       "测试了 1 台在线设备：a（直连 90 毫秒）"},
      {"an Err second keeps the first",
       {{.latency = 90ms}, {.latency = 5ms, .err = "x"}},
       2,
       "测试了 1 台在线设备：a（直连 90 毫秒）"},
      {"an Err first is not retried", {{.err = "no answer"}}, 1, "测试了 1 台在线设备：a 无响应"},
      {"a failing first is not retried", {{.fails = true}}, 1, "测试了 1 台在线设备：a 无响应"},
  };
  for (const Case& c : cases) {
    ipn::Status st = status("Running", {{.host = "a", .ip = "100.64.0.2"}});
    FakePinger pinger;
    pinger.set("100.64.0.2", c.answers);
    Input in{.Status = &st, .Ping = pinger.func()};
    EXPECT_EQ(pathsCheck(lib::Context::Background(), in).Detail, c.detail) << c.name;
    // calls() returns a copy, so indexing it with [] adds nothing to the pinger's own counts.
    EXPECT_EQ(pinger.calls()["100.64.0.2"], c.calls) << c.name;
  }
}

// Five peers, each answering after 150 ms. Each peer is pinged twice in turn inside its own task,
// so parallel tasks finish in about 300 ms.
TEST(PathsCheck, PeersArePingedSideBySide) {
  std::vector<Peer> peers;
  FakePinger pinger;
  for (int i = 0; i < 5; ++i) {
    std::string ip = "100.64.0." + std::to_string(10 + i);
    peers.push_back({.host = "p" + std::to_string(i), .ip = ip});
    // One answer is enough: the fake repeats the last answer for the second ping.
    pinger.set(ip, {{.latency = 1ms, .delay = 150ms}});
  }
  ipn::Status st = status("Running", peers);
  Input in{.Status = &st, .Ping = pinger.func()};
  auto start = lib::Clock::now();
  Check got = pathsCheck(lib::Context::Background(), in);
  // Ten pings of 150 ms: serial would be 1.5 s, side by side 300 ms.
  EXPECT_LT(lib::Clock::now() - start, 1s);
  EXPECT_EQ(got.Level, Level::kOK);
}

}  // namespace
}  // namespace quelmo::checkup
