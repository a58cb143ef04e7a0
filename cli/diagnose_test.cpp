#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <map>
#include <memory>
#include <mutex>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "buildinfo.h"
#include "checkup/url_host.h"
#include "cli/cli.h"
#include "lib/format.h"
#include "lib/io.h"
#include "testing/command.h"
#include "testing/fake_control.h"
#include "testing/fake_daemon.h"
#include "testing/fixtures.h"

namespace quelmo::cli {
namespace {

using quelmo::testing::ControlFault;
using quelmo::testing::DaemonState;
using quelmo::testing::FakeControl;
using quelmo::testing::FakeDaemon;
using quelmo::testing::Fault;
using quelmo::testing::Json;
using quelmo::testing::Outcome;
using namespace std::chrono_literals;

bool Contains(const std::string& s, const std::string& part) {
  return s.find(part) != std::string::npos;
}

// The host name of the built-in coordination server, which diagnose always resolves.
const std::string kDefaultHost = checkup::hostOf(buildinfo::kDefaultControlURL);

// The resolver the command is given: names it knows answer at once, names set
// to hang wait for their context, any other fails as an unknown host does.
// Nothing leaves the process. Safe to call from several probes at once.
class FakeResolver {
 public:
  void Answer(const std::string& name, std::vector<std::string> addrs) {
    std::lock_guard<std::mutex> lock(s_->mu);
    s_->answers[name] = std::move(addrs);
  }
  void Hang(const std::string& name) {
    std::lock_guard<std::mutex> lock(s_->mu);
    s_->hung.insert(name);
  }
  std::vector<std::string> Asked() const {
    std::lock_guard<std::mutex> lock(s_->mu);
    return s_->asked;
  }

  Env::LookupFunc Func() const {
    return [s = s_](const lib::Context& ctx, std::string_view host) {
      using R = lib::Result<std::vector<std::string>>;
      const std::string name(host);
      bool hang = false;
      {
        std::lock_guard<std::mutex> lock(s->mu);
        s->asked.push_back(name);
        hang = s->hung.count(name) > 0;
        if (auto it = s->answers.find(name); it != s->answers.end()) return R{it->second, {}};
      }
      if (hang) return R{{}, lib::Errorf("lookup %s: %w", name, ctx.Sleep(24h))};
      return R{{}, lib::Errorf("lookup %s: no such host", name)};
    };
  }

 private:
  struct State {
    mutable std::mutex mu;
    std::map<std::string, std::vector<std::string>> answers;
    std::set<std::string> hung;
    std::vector<std::string> asked;
  };
  std::shared_ptr<State> s_ = std::make_shared<State>();
};

// The daemon's preferences point at the stand-in coordination server; the
// resolver knows the built-in server's host and this node's name.
class DiagnoseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(daemon_.Start());
    ASSERT_FALSE(control_.Start());
    daemon_.WithState([&](DaemonState& s) { s.prefs["ControlURL"] = control_.url(); });
    resolver_.Answer(kDefaultHost, {"203.0.113.7", "2001:db8::7"});
    resolver_.Answer("laptop.ovrel.example", {"100.64.0.1"});
  }

  Outcome Run(std::vector<std::string> args) {
    args.insert(args.begin(), {"diagnose", "--socket", daemon_.address()});
    return quelmo::testing::RunCommand(args, "", lib::Context::Background(),
                                       [&](Env& e) { e.lookup_host = resolver_.Func(); });
  }

  // Adds an online peer at `ip` that answers pings directly.
  void AddPeer(const std::string& host, const std::string& ip) {
    daemon_.WithState([&](DaemonState& s) {
      s.status["Peer"][quelmo::testing::NodeKeyText(100 + s.status["Peer"].size())] = {
          {"ID", "n" + host}, {"HostName", host}, {"DNSName", host + ".ovrel.example."},
          {"OS", "linux"},    {"OvrelIPs", {ip}}, {"Online", true},
          {"Active", false}};
      s.pings[ip] = {Json{
          {"IP", ip}, {"Latency", 2000000}, {"Endpoint", "192.0.2.30:41641"}, {"Type", "disco"}}};
    });
  }

  FakeDaemon daemon_;
  FakeControl control_;
  FakeResolver resolver_;
};

// The elapsed time of the health fetch varies; everything else is fixed.
std::string SteadyTimes(const std::string& out) {
  return std::regex_replace(out, std::regex("耗时 [0-9]+ 毫秒"), "耗时 N 毫秒");
}

TEST_F(DiagnoseTest, ArgumentChecksInOrderContactNothing) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {{"a", "b", "--timeout", "0s", "--port", "-1"},
       "quelmo: diagnose accepts at most one peer\n"},
      {{"--timeout", "0s", "--port", "-1"}, "quelmo: --timeout must be positive\n"},
      {{"--timeout", "-1s"}, "quelmo: --timeout must be positive\n"},
      {{"--port", "-1"}, "quelmo: --port must be 0–65535\n"},
      {{"--port", "65536"}, "quelmo: --port must be 0–65535\n"},
      {{"phone", "--port", "65536"}, "quelmo: --port must be 0–65535\n"},
      {{"--port", "443"}, "quelmo: --port requires a peer\n"},
  };
  for (const Case& c : cases) {
    Outcome o = Run(c.args);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, c.err);
  }
  // Flags after the peer are parsed by the command; their errors come first,
  // after the flag set's usage.
  Outcome o = Run({"a", "b", "--port", "x"});
  EXPECT_EQ(o.status, 1);
  EXPECT_TRUE(o.err.ends_with("\nquelmo: invalid value \"x\" for flag -port: parse error\n"))
      << o.err;
  EXPECT_TRUE(daemon_.log().ForPath("/localapi/status").empty());
  EXPECT_TRUE(control_.log().ForPath("/health").empty());
  EXPECT_TRUE(resolver_.Asked().empty());
}

TEST_F(DiagnoseTest, StoppedDaemonPrintsNoReport) {
  daemon_.Stop();
  Outcome o = Run({});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, "");
  EXPECT_TRUE(Contains(o.err, "not running")) << o.err;
  EXPECT_TRUE(resolver_.Asked().empty());
}

// A node that is not connected: only the network around it is checked, and
// only the built-in server's name is resolved.
TEST_F(DiagnoseTest, NotConnected) {
  daemon_.WithState([](DaemonState& s) { s.status["BackendState"] = "Stopped"; });
  Outcome o = Run({});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(SteadyTimes(o.out),
            "一键体检：未连接：网络环境正常，连接后即可使用。\n"
            "  · Quelmo 服务：已断开\n"
            "  ✓ 协调服务：可访问，耗时 N 毫秒\n"
            "\n"
            "已断开\n"
            "设备：laptop\n"
            "地址：100.64.0.1\n"
            "域名：laptop.ovrel.example\n"
            "网络：—\n"
            "普通上网 · 互联网沿用原网络\n"
            "健康信息：正常\n"
            "点击连接，恢复设备网络。断开后列表保留最近一次设备信息。\n"
            "\n"
            "DNS " +
                kDefaultHost + "：203.0.113.7, 2001:db8::7\n");
  EXPECT_EQ(resolver_.Asked(), std::vector<std::string>{kDefaultHost});
  EXPECT_TRUE(daemon_.log().ForPath("/localapi/ping").empty());
  EXPECT_TRUE(daemon_.log().ForPath("/localapi/netcheck").empty());
}

TEST_F(DiagnoseTest, HumanReport) {
  // One peer fails: the paths check warns and the mtu check turns info with advice.
  daemon_.WithState([](DaemonState& s) {
    s.pings["100.64.0.3"] = {Json{{"IP", "100.64.0.3"}, {"Err", "timeout"}, {"Type", "disco"}}};
  });
  Outcome o = Run({});
  EXPECT_EQ(o.status, 0) << o.err;
  const std::string head =
      "一键体检：需要注意：到其他设备的连接——测试了 2 台在线设备：phone（直连 3 毫秒）；desk "
      "无响应\n"
      "下一步：无响应的设备可能已休眠或断网，请在那台设备上打开 Quelmo 体检。\n"
      "  ✓ Quelmo 服务：已连接，本机地址 100.64.0.1\n"
      "  ✓ 协调服务：可访问，耗时 N 毫秒\n"
      "  ✓ 设备名解析（RidavIZE）：laptop.ovrel.example → 100.64.0.1\n"
      "  ✓ UDP 与 NAT：UDP 正常，NAT 类型利于直连，最近的中继（编号 1） 12 毫秒\n"
      "  ! 到其他设备的连接：测试了 2 台在线设备：phone（直连 3 毫秒）；desk 无响应\n"
      "      建议：无响应的设备可能已休眠或断网，请在那台设备上打开 Quelmo 体检。\n"
      // An info check keeps its advice to itself.
      "  · 隧道 MTU：1280 字节（IPv6 最小值，几乎所有网络都能通过）\n"
      "\n";
  const std::string tail = "\nDNS " + kDefaultHost +
                           "：203.0.113.7, 2001:db8::7\n"
                           "DNS laptop.ovrel.example：100.64.0.1\n";
  const std::string got = SteadyTimes(o.out);
  EXPECT_TRUE(got.starts_with(head)) << got;
  EXPECT_TRUE(got.ends_with(tail)) << got;
  EXPECT_EQ(control_.log().ForPath("/health").size(), 1u);
}

TEST_F(DiagnoseTest, JSONRecordAndPeerTest) {
  Outcome o = Run({"phone", "--json"});
  EXPECT_EQ(o.status, 0) << o.err;
  Json got = Json::parse(o.out);
  std::vector<std::string> keys;
  for (auto& [k, v] : got.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"Checkup", "DNS", "Status", "Test"}));
  EXPECT_EQ(got["Test"]["Target"], "phone");
  EXPECT_EQ(got["Checkup"]["checks"][0]["id"], "state");
  EXPECT_EQ(got["DNS"], (Json{{kDefaultHost, "203.0.113.7, 2001:db8::7"},
                              {"laptop.ovrel.example", "100.64.0.1"}}));

  o = Run({"--json"});
  EXPECT_FALSE(Json::parse(o.out).contains("Test"));
}

// --port adds a TCP connection to the peer's port after the tunnel ping. The
// peer sits on 127.0.0.1 so that the connection stays on this machine.
TEST_F(DiagnoseTest, PortOfAPeer) {
  AddPeer("loop", "127.0.0.1");
  boost::asio::io_context ioc;
  boost::asio::ip::tcp::acceptor open(ioc, {boost::asio::ip::address_v4::loopback(), 0});
  const int listening = open.local_endpoint().port();
  int closed = 0;
  {
    boost::asio::ip::tcp::acceptor gone(ioc, {boost::asio::ip::address_v4::loopback(), 0});
    closed = gone.local_endpoint().port();
  }

  struct Case {
    int port;
    bool tcp;
    std::string message;
  };
  const Case cases[] = {
      {listening, true, lib::Sprintf("隧道可达 · 直连 · 2.0 ms。 TCP %d 可达。", listening)},
      {closed, false,
       lib::Sprintf("隧道可达 · 直连 · 2.0 ms。 TCP %d 未连通，请检查目标服务、访问策略与防火墙。",
                    closed)},
  };
  for (const Case& c : cases) {
    Outcome o = Run({"loop", "--port", std::to_string(c.port)});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_TRUE(o.out.ends_with("\n\n" + c.message + "\n")) << o.out;

    o = Run({"loop", "--json", "--port=" + std::to_string(c.port)});
    Json test = Json::parse(o.out)["Test"];
    EXPECT_EQ(test["Port"], c.port);
    EXPECT_EQ(test["TCP"], c.tcp);
    EXPECT_EQ(test["Tunnel"], true);
  }
}

TEST_F(DiagnoseTest, UnknownPeerFailsAfterTheCheckup) {
  Outcome o = Run({"nobody"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err, "quelmo: 请选择当前设备列表中的目标\n");
  EXPECT_EQ(control_.log().ForPath("/health").size(), 1u);
}

TEST_F(DiagnoseTest, BadReportStillExitsZero) {
  control_.SetFault("/health", ControlFault::Answer(503, ""));
  daemon_.WithState([](DaemonState& s) { s.status["BackendState"] = "NeedsLogin"; });
  Outcome o = Run({});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_TRUE(o.out.starts_with(
      "一键体检：有问题：Quelmo 服务——需要重新登录\n下一步：重新登录 Quelmo 账号。\n"))
      << o.out;
  EXPECT_TRUE(Contains(o.out, "  ✗ 协调服务：连不上 127.0.0.1（HTTP 503）\n")) << o.out;
}

// A hung daemon ping, a hung health check, a slow probe, a name that does not
// resolve and one whose lookup hangs: the report still comes within --timeout.
TEST_F(DiagnoseTest, HungProbesEndAtTheTimeout) {
  daemon_.SetFault("/localapi/ping", Fault::Hang());
  daemon_.SetFault("/localapi/netcheck", Fault::Delay(30s));
  control_.SetFault("/health", ControlFault::Hang());
  FakeResolver failing;
  failing.Hang("laptop.ovrel.example");
  resolver_ = failing;
  auto start = lib::Clock::now();
  Outcome o = Run({"--timeout", "1500ms"});
  auto took = lib::Clock::now() - start;
  EXPECT_LT(took, 4s);
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_TRUE(Contains(o.out, "  ✗ 协调服务：连不上 127.0.0.1（")) << o.out;
  EXPECT_TRUE(
      Contains(o.out, "  ! 设备名解析（RidavIZE）：系统解析不了本机名 laptop.ovrel.example\n"))
      << o.out;
  EXPECT_TRUE(Contains(o.out, "  · UDP 与 NAT：未能完成网络探测\n")) << o.out;
  EXPECT_TRUE(Contains(o.out, "  ✗ 到其他设备的连接：测试了 2 台在线设备：desk、phone 无响应\n"))
      << o.out;
  const std::string failed = "：解析失败：请检查系统 DNS 设置与 Quelmo DNS 健康信息\n";
  EXPECT_TRUE(
      o.out.ends_with("\nDNS " + kDefaultHost + failed + "DNS laptop.ovrel.example" + failed))
      << o.out;
}

// Probes that each take a set time run side by side, through one client and
// its connection pool: the run takes about the slowest probe, far less than
// their sum (control, udp, and four peers pinged twice each: 6 × kProbe).
TEST_F(DiagnoseTest, ProbesRunSideBySide) {
  constexpr auto kProbe = 500ms;
  AddPeer("nas", "100.64.0.4");
  AddPeer("printer", "100.64.0.5");
  daemon_.SetFault("/localapi/netcheck", Fault::Delay(kProbe));
  daemon_.SetFault("/localapi/ping", Fault::Delay(kProbe / 2));
  control_.SetFault("/health", ControlFault::Delay(kProbe));
  auto start = lib::Clock::now();
  Outcome o = Run({});
  auto took = lib::Clock::now() - start;
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_TRUE(Contains(o.out, "  ✓ 协调服务：可访问，耗时 ")) << o.out;
  EXPECT_TRUE(Contains(o.out, "  ✓ UDP 与 NAT：")) << o.out;
  EXPECT_TRUE(Contains(o.out, "：测试了 4 台在线设备：")) << o.out;
  EXPECT_EQ(daemon_.log().ForPath("/localapi/ping").size(), 8u);
  EXPECT_GE(took, kProbe);
  EXPECT_LT(took, 2 * kProbe) << "probes or pings that wait for each other take up to 6 × "
                              << std::chrono::milliseconds(kProbe).count() << " ms";
}

}  // namespace
}  // namespace quelmo::cli
