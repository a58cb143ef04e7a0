#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/cli.h"
#include "lib/io.h"
#include "testing/fake_control.h"
#include "testing/fake_daemon.h"

namespace quelmo::cli {
namespace {

using quelmo::testing::ControlFault;
using quelmo::testing::DaemonState;
using quelmo::testing::FakeControl;
using quelmo::testing::FakeDaemon;
using quelmo::testing::Fault;
using quelmo::testing::Json;
using namespace std::chrono_literals;

struct Output {
  int code;
  std::string out, err;
};

bool contains(const std::string& s, const std::string& part) {
  return s.find(part) != std::string::npos;
}

// The daemon's preferences point at the stand-in coordination server.
class DiagnoseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(daemon_.Start());
    ASSERT_FALSE(control_.Start());
    daemon_.WithState([&](DaemonState& s) { s.prefs["ControlURL"] = control_.url(); });
  }

  Output Run(std::vector<std::string> args, std::string socket = "") {
    args.insert(args.begin(),
                {"diagnose", "--socket", socket.empty() ? daemon_.address() : socket});
    lib::StringReader in("");
    lib::StringWriter out, err;
    int code = RunWithStdin(lib::Context::Background(), args, in, out, err);
    return {code, out.str(), err.str()};
  }

  FakeDaemon daemon_;
  FakeControl control_;
};

TEST_F(DiagnoseTest, BadArgumentsContactNothing) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {{"a", "b"}, "quelmo: diagnose accepts at most one peer\n"},
      {{"--timeout", "0s", "--port", "-1"}, "quelmo: --timeout must be positive\n"},
      {{"--port", "-1"}, "quelmo: --port must be 0–65535\n"},
      {{"phone", "--port", "65536"}, "quelmo: --port must be 0–65535\n"},
      {{"--port", "443"}, "quelmo: --port requires a peer\n"},
  };
  for (const Case& c : cases) {
    Output o = Run(c.args);
    EXPECT_EQ(o.code, 1);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, c.err);
  }
  EXPECT_EQ(daemon_.log().ForPath("/localapi/status").size(), 0u);
}

TEST_F(DiagnoseTest, StoppedDaemonPrintsNoReport) {
  daemon_.Stop();
  Output o = Run({});
  EXPECT_EQ(o.code, 1);
  EXPECT_EQ(o.out, "");
  EXPECT_TRUE(contains(o.err, "not running")) << o.err;
}

TEST_F(DiagnoseTest, HumanReport) {
  // One peer fails: the paths check warns and the mtu check turns info with advice.
  daemon_.WithState([](DaemonState& s) {
    s.pings["100.64.0.3"] = {{"IP", "100.64.0.3"}, {"Err", "timeout"}, {"Type", "disco"}};
  });
  Output o = Run({});
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_TRUE(o.out.starts_with("一键体检：需要注意：")) << o.out;
  EXPECT_TRUE(contains(o.out, "\n  ✓ Quelmo 服务：已连接，本机地址 100.64.0.1\n")) << o.out;
  EXPECT_TRUE(contains(o.out, "\n  ✓ 协调服务：可访问，耗时 ")) << o.out;
  EXPECT_TRUE(
      contains(o.out,
               "\n  ! 到其他设备的连接：测试了 2 台在线设备：phone（直连 3 毫秒）；desk 无响应\n"
               "      建议：无响应的设备可能已休眠或断网，请在那台设备上打开 Quelmo 体检。\n"))
      << o.out;
  // An info check keeps its advice to itself.
  EXPECT_TRUE(contains(o.out, "\n  · 隧道 MTU：1280 字节（IPv6 最小值，几乎所有网络都能通过）\n\n"))
      << o.out;
  EXPECT_TRUE(contains(o.out, "\nDNS control.quelmo.example：")) << o.out;
  EXPECT_TRUE(contains(o.out, "\nDNS laptop.ovrel.example：")) << o.out;
  EXPECT_EQ(control_.log().ForPath("/health").size(), 1u);
}

TEST_F(DiagnoseTest, JSONRecordAndPeerTest) {
  Output o = Run({"phone", "--json"});
  EXPECT_EQ(o.code, 0) << o.err;
  Json got = Json::parse(o.out);
  std::vector<std::string> keys;
  for (auto& [k, v] : got.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"Checkup", "DNS", "Status", "Test"}));
  EXPECT_EQ(got["Test"]["Target"], "phone");
  EXPECT_EQ(got["Checkup"]["checks"][0]["id"], "state");

  o = Run({"--json"});
  EXPECT_FALSE(Json::parse(o.out).contains("Test"));
}

TEST_F(DiagnoseTest, UnknownPeerFailsAfterTheCheckup) {
  Output o = Run({"nobody"});
  EXPECT_EQ(o.code, 1);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err, "quelmo: 请选择当前设备列表中的目标\n");
  EXPECT_EQ(control_.log().ForPath("/health").size(), 1u);
}

TEST_F(DiagnoseTest, BadReportStillExitsZero) {
  control_.SetFault("/health", ControlFault::Answer(503, ""));
  daemon_.WithState([](DaemonState& s) { s.status["BackendState"] = "NeedsLogin"; });
  Output o = Run({});
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_TRUE(o.out.starts_with(
      "一键体检：有问题：Quelmo 服务——需要重新登录\n下一步：重新登录 Quelmo 账号。\n"))
      << o.out;
  EXPECT_TRUE(contains(o.out, "  ✗ 协调服务：连不上 127.0.0.1（HTTP 503）\n")) << o.out;
}

// A hung daemon ping, a hung health check and a slow probe: the report still
// comes within --timeout.
TEST_F(DiagnoseTest, HungProbesEndAtTheTimeout) {
  daemon_.SetFault("/localapi/ping", Fault::Hang());
  daemon_.SetFault("/localapi/netcheck", Fault::Delay(30s));
  control_.SetFault("/health", ControlFault::Hang());
  auto start = lib::Clock::now();
  Output o = Run({"--timeout", "1500ms"});
  auto took = lib::Clock::now() - start;
  EXPECT_LT(took, 4s);
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_TRUE(contains(o.out, "  · UDP 与 NAT：未能完成网络探测\n")) << o.out;
  EXPECT_TRUE(contains(o.out, "  ✗ 到其他设备的连接：测试了 2 台在线设备：desk、phone 无响应\n"))
      << o.out;
  EXPECT_TRUE(contains(o.out, "  ✗ 协调服务：连不上 127.0.0.1（")) << o.out;
}

}  // namespace
}  // namespace quelmo::cli
