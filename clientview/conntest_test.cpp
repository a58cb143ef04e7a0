/*
 * Tests TestWithDialer with recording ping and dial functions against a fixed four-row snapshot,
 * then Test with the system dialer on a loopback listener, and finally against a daemon started
 * from testing::OfficeState through the IPN client. The Fakes object keeps the addresses asked
 * for, the time left on each context and how many connections were closed. These records let each
 * case check both the result and what the code tried to do.
 */
#include "clientview/conntest.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "clientview/build.h"
#include "ipn/ipnserver/client.h"
#include "lib/format.h"
#include "testing/fake_daemon.h"
#include "testing/fixtures.h"

namespace quelmo::clientview {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr char kUnreachable[] = "隧道暂不可达，请确认双方已连接，并检查网络和设备授权。";
constexpr char kTunnelOnly[] = " 此测试不验证应用端口；访问失败时请测试所需 TCP 端口。";

// Rows are always online; the cases vary only how a row is named and addressed.
Peer Row(std::string id, std::string name, std::string dns, std::string address) {
  Peer p;
  p.ID = std::move(id);
  p.Name = std::move(name);
  p.DNSName = std::move(dns);
  p.Address = std::move(address);
  p.Online = true;
  return p;
}

// "NAS" comes after "nas" so a case-insensitive name lookup shows which row wins. The printer has
// no address, and Lab-V6 is IPv6 so the bracketed host:port form gets tested.
Snapshot Connected() {
  Snapshot s;
  s.Connected = true;
  s.Peers = {
      Row("nNas", "nas", "nas.ovrel.example", "100.64.0.4"),
      Row("nLab", "Lab-V6", "lab-v6.ovrel.example", "fd7a:115c:a1e0::8"),
      Row("nPrint", "printer", "printer.ovrel.example", kNone),
      Row("nDup", "NAS", "nas2.ovrel.example", "100.64.0.9"),
  };
  return s;
}

// Counts Close calls in an int owned by Fakes, so a test can check that an opened connection was
// closed at once.
class FakeConn : public lib::sys::Conn {
 public:
  explicit FakeConn(int* closed) : closed_(closed) {}
  lib::Error Close() override {
    ++*closed_;
    return {};
  }

 private:
  int* closed_;
};

// Records what the test asked for and how long it was given.
struct Fakes {
  // Dereferenced on every ping without a check, so each test must set it before a ping can happen.
  std::optional<lib::Result<ovrelcfg::PingResult>> ping_answer;
  bool dial_ok = true;
  std::vector<std::string> pinged, dialed;
  lib::Duration ping_budget{0}, dial_budget{0};
  int closed = 0;

  // Time left before the context's deadline at the moment of the call, or zero when there is none.
  static lib::Duration Budget(const lib::Context& ctx) {
    auto d = ctx.Deadline();
    return d ? std::chrono::duration_cast<lib::Duration>(*d - lib::Clock::now()) : lib::Duration(0);
  }

  // The returned functions capture this, so the Fakes must outlive every call made through them.
  PingFunc Ping() {
    return [this](const lib::Context& ctx, const std::string& ip) {
      pinged.push_back(ip);
      ping_budget = Budget(ctx);
      return *ping_answer;
    };
  }
  DialFunc Dial() {
    return [this](const lib::Context& ctx, std::string_view network,
                  std::string_view address) -> lib::Result<std::unique_ptr<lib::sys::Conn>> {
      dialed.push_back(std::string(network) + " " + std::string(address));
      dial_budget = Budget(ctx);
      // A failed dial returns a null connection together with the error, the shape the code under
      // test checks for.
      if (!dial_ok)
        return {nullptr, lib::Errorf("dial tcp %s: connect: connection refused", address)};
      return {std::make_unique<FakeConn>(&closed), {}};
    };
  }
};

// Latency in nanoseconds; region 0 means direct, and any other value means relayed.
lib::Result<ovrelcfg::PingResult> Answer(int64_t latency_ns, int64_t region) {
  ovrelcfg::PingResult r;
  r.Latency = lib::Duration(latency_ns);
  r.DERPRegionID = region;
  return {r, {}};
}

// 48,250,001 ns keeps full precision in LatencyMS (48.250001) but prints as 48.3. "Nas" resolves
// to the first row, "nas", not the later "NAS". A failing ping does not stop the TCP dial.
TEST(ConnTest, Results) {
  ovrelcfg::PingResult failed;
  failed.Err = "timeout waiting for pong";
  struct Case {
    const char* name;
    std::string target;
    int port;
    lib::Result<ovrelcfg::PingResult> ping;
    bool dial_ok;
    TestResult want;
    std::string want_pinged, want_dialed;
  };
  const Case cases[] = {
      {"tunnel only, direct",
       "nas",
       0,
       Answer(12340000, 0),
       true,
       {"nas", true, 12.34, "直连", 0, false,
        std::string("隧道可达 · 直连 · 12.3 ms。") + kTunnelOnly},
       "100.64.0.4",
       ""},
      {"tunnel only, relayed",
       "100.64.0.4",
       0,
       Answer(48250001, 3),
       true,
       {"nas", true, 48.250001, "中继", 0, false,
        std::string("隧道可达 · 中继 · 48.3 ms。") + kTunnelOnly},
       "100.64.0.4",
       ""},
      {"ping error",
       "nNas",
       0,
       {{}, lib::Error::New("quelmod is not running")},
       true,
       {"nas", false, 0, "", 0, false, std::string(kUnreachable) + kTunnelOnly},
       "100.64.0.4",
       ""},
      {"ping answer with an error",
       "nas",
       0,
       {failed, {}},
       true,
       {"nas", false, 0, "", 0, false, std::string(kUnreachable) + kTunnelOnly},
       "100.64.0.4",
       ""},
      {"port open though the ping fails",
       "nas",
       22,
       {failed, {}},
       true,
       {"nas", false, 0, "", 22, true, std::string(kUnreachable) + " TCP 22 可达。"},
       "100.64.0.4",
       "tcp 100.64.0.4:22"},
      {"port closed",
       "nas",
       65535,
       Answer(1000000, 0),
       false,
       {"nas", true, 1, "直连", 65535, false,
        "隧道可达 · 直连 · 1.0 ms。 TCP 65535 未连通，请检查目标服务、访问策略与防火墙。"},
       "100.64.0.4",
       "tcp 100.64.0.4:65535"},
      {"IPv6 in brackets",
       "lab-v6.ovrel.example.",
       443,
       Answer(4120000, 0),
       true,
       {"Lab-V6", true, 4.12, "直连", 443, true, "隧道可达 · 直连 · 4.1 ms。 TCP 443 可达。"},
       "fd7a:115c:a1e0::8",
       "tcp [fd7a:115c:a1e0::8]:443"},
      {"DNS name typed in capitals with the final dot",
       "LAB-V6.OVREL.EXAMPLE.",
       0,
       Answer(4120000, 0),
       true,
       {"Lab-V6", true, 4.12, "直连", 0, false,
        std::string("隧道可达 · 直连 · 4.1 ms。") + kTunnelOnly},
       "fd7a:115c:a1e0::8",
       ""},
      {"first matching row wins",
       "Nas",
       0,
       Answer(2000000, 0),
       true,
       {"nas", true, 2, "直连", 0, false, std::string("隧道可达 · 直连 · 2.0 ms。") + kTunnelOnly},
       "100.64.0.4",
       ""},
      {"by address",
       "100.64.0.9",
       0,
       Answer(2000000, 0),
       true,
       {"NAS", true, 2, "直连", 0, false, std::string("隧道可达 · 直连 · 2.0 ms。") + kTunnelOnly},
       "100.64.0.9",
       ""},
  };
  for (const Case& c : cases) {
    Fakes f;
    f.ping_answer = c.ping;
    f.dial_ok = c.dial_ok;
    lib::Result<TestResult> r = TestWithDialer(lib::Context::Background(), c.target, c.port,
                                               f.Ping(), f.Dial(), Connected());
    ASSERT_FALSE(r.err) << c.name << ": " << r.err.message();
    EXPECT_EQ(r.value.Target, c.want.Target) << c.name;
    EXPECT_EQ(r.value.Tunnel, c.want.Tunnel) << c.name;
    EXPECT_DOUBLE_EQ(r.value.LatencyMS, c.want.LatencyMS) << c.name;
    EXPECT_EQ(r.value.Path, c.want.Path) << c.name;
    EXPECT_EQ(r.value.Port, c.want.Port) << c.name;
    EXPECT_EQ(r.value.TCP, c.want.TCP) << c.name;
    EXPECT_EQ(r.value.Message, c.want.Message) << c.name;
    EXPECT_EQ(f.pinged, std::vector<std::string>{c.want_pinged}) << c.name;
    EXPECT_EQ(f.dialed.empty() ? "" : f.dialed.front(), c.want_dialed) << c.name;
    EXPECT_LE(f.dialed.size(), 1u) << c.name;
    // Exactly one Close is expected after a successful dial, and none otherwise.
    EXPECT_EQ(f.closed, r.value.TCP ? 1 : 0) << c.name << ": an open connection is closed at once";
  }
}

// The ping gets just under 5 s and the dial just under 4 s. The bounds allow 100 ms of elapsed
// time between setting the deadline and reading it.
TEST(ConnTest, DeadlinesOfPingAndDial) {
  Fakes f;
  f.ping_answer = Answer(1000000, 0);
  ASSERT_FALSE(
      TestWithDialer(lib::Context::Background(), "nas", 80, f.Ping(), f.Dial(), Connected()).err);
  EXPECT_GT(f.ping_budget, milliseconds(4900));
  EXPECT_LE(f.ping_budget, seconds(5));
  EXPECT_GT(f.dial_budget, milliseconds(3900));
  EXPECT_LE(f.dial_budget, seconds(4));

  // A caller's earlier deadline still holds.
  Fakes g;
  g.ping_answer = Answer(1000000, 0);
  ASSERT_FALSE(TestWithDialer(lib::WithTimeout(lib::Context::Background(), seconds(1)), "nas", 80,
                              g.Ping(), g.Dial(), Connected())
                   .err);
  EXPECT_LE(g.ping_budget, seconds(1));
  EXPECT_LE(g.dial_budget, seconds(1));
}

// Every refusal happens before the dialer is used. Only the missing-dialer case pings first,
// because that check follows the ping. Port 70000 with a stopped node shows that the port is
// checked before the connection state.
TEST(ConnTest, Refusals) {
  Snapshot stopped = Connected();
  stopped.Connected = false;
  struct Case {
    const char* name;
    std::string target;
    int port;
    bool with_dial;
    const Snapshot snap;
    std::string want_err;
    int want_pings;
  };
  const Case cases[] = {
      {"negative port", "nas", -1, true, Connected(), "端口应在 1–65535 之间，0 表示只测试隧道", 0},
      {"port too large", "nas", 65536, true, Connected(), "端口应在 1–65535 之间，0 表示只测试隧道",
       0},
      {"bad port before connection", "nas", 70000, true, stopped,
       "端口应在 1–65535 之间，0 表示只测试隧道", 0},
      {"not connected", "nas", 22, true, stopped, "本机尚未连接，请先连接 Quelmo", 0},
      {"unknown device", "tv", 0, true, Connected(), "请选择当前设备列表中的目标", 0},
      {"device without address", "printer", 0, true, Connected(), "请选择当前设备列表中的目标", 0},
      {"address compared exactly", "100.64.0.40", 0, true, Connected(),
       "请选择当前设备列表中的目标", 0},
      {"ID compared exactly", "nnas", 0, true, Connected(), "请选择当前设备列表中的目标", 0},
      {"no dialer for a port", "nas", 22, false, Connected(), "TCP 测试的网络通道不可用", 1},
  };
  for (const Case& c : cases) {
    Fakes f;
    f.ping_answer = Answer(1000000, 0);
    lib::Result<TestResult> r =
        TestWithDialer(lib::Context::Background(), c.target, c.port, f.Ping(),
                       c.with_dial ? f.Dial() : DialFunc(), c.snap);
    EXPECT_EQ(r.err.message(), c.want_err) << c.name;
    EXPECT_EQ(static_cast<int>(f.pinged.size()), c.want_pings) << c.name;
    EXPECT_TRUE(f.dialed.empty()) << c.name;
  }
}

// Binding port 0 gets a free ephemeral port. After the listener closes, the same dial is refused,
// which still returns no error, only TCP false. 250,000 ns is 0.25 ms, shown as 0.2.
TEST(ConnTest, SystemDialerReachesALocalPort) {
  boost::asio::io_context ioc;
  boost::asio::ip::tcp::acceptor listener(ioc, {boost::asio::ip::make_address("127.0.0.1"), 0});
  const int port = listener.local_endpoint().port();
  Snapshot s = Connected();
  s.Peers.push_back(Row("nSelf", "loop", "loop.ovrel.example", "127.0.0.1"));
  Fakes f;
  f.ping_answer = Answer(250000, 0);

  lib::Result<TestResult> r =
      clientview::Test(lib::Context::Background(), "loop", port, f.Ping(), s);
  ASSERT_FALSE(r.err) << r.err.message();
  EXPECT_TRUE(r.value.TCP);
  EXPECT_EQ(r.value.Message, lib::Sprintf("隧道可达 · 直连 · 0.2 ms。 TCP %d 可达。", port));

  listener.close();
  r = clientview::Test(lib::Context::Background(), "loop", port, f.Ping(), s);
  ASSERT_FALSE(r.err) << r.err.message();
  EXPECT_FALSE(r.value.TCP);
  EXPECT_EQ(
      r.value.Message,
      lib::Sprintf("隧道可达 · 直连 · 0.2 ms。 TCP %d 未连通，请检查目标服务、访问策略与防火墙。",
                   port));
}

// Uses the client's real Status and Ping calls. The dialer is null because every case uses port 0
// and never dials. "desk" resolves but does not answer the ping, while "printer-bridge" matches no
// usable row.
TEST(ConnTest, OfficeOvrelnetThroughTheStandIn) {
  testing::FakeDaemon daemon(testing::OfficeState());
  ASSERT_FALSE(daemon.Start());
  lib::Result<ipnserver::Client> client = ipnserver::NewClient(daemon.address());
  ASSERT_FALSE(client.err);
  const lib::Context ctx = lib::WithTimeout(lib::Context::Background(), seconds(10));
  lib::Result<ipn::Status> st = client.value.Status(ctx);
  ASSERT_FALSE(st.err) << st.err.message();
  const Snapshot snap = Build(&st.value);
  const PingFunc ping = [&client](const lib::Context& c, const std::string& ip) {
    return client.value.Ping(c, ip);
  };

  struct Case {
    std::string target, want_message, want_err;
  };
  const Case cases[] = {
      {"NAS", std::string("隧道可达 · 直连 · 1.8 ms。") + kTunnelOnly, ""},
      {"phone.ovrel.example.", std::string("隧道可达 · 中继 · 48.2 ms。") + kTunnelOnly, ""},
      {"nBuild6CNTRL", std::string("隧道可达 · 中继 · 1312.4 ms。") + kTunnelOnly, ""},
      {"fd7a:115c:a1e0::8", std::string("隧道可达 · 直连 · 4.1 ms。") + kTunnelOnly, ""},
      {"desk", std::string(kUnreachable) + kTunnelOnly, ""},
      {"printer-bridge", "", "请选择当前设备列表中的目标"},
  };
  for (const Case& c : cases) {
    lib::Result<TestResult> r = TestWithDialer(ctx, c.target, 0, ping, nullptr, snap);
    EXPECT_EQ(r.err.message(), c.want_err) << c.target;
    if (!r.err) {
      EXPECT_EQ(r.value.Message, c.want_message) << c.target;
    }
  }
}

}  // namespace
}  // namespace quelmo::clientview
