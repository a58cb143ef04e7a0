/*
 * Checks Build by decoding an ipn::Status from JSON, building a Snapshot and comparing it with the
 * expected values. Whole-snapshot cases compare the indented JSON text exactly, so field order and
 * spacing count as much as values. Table cases parse or fill in only the members they vary and
 * check the few snapshot fields those members drive: label and hint, node naming, the traffic
 * line, per-peer state and path, and sort order.
 */
#include "clientview/build.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "buildinfo.h"
#include "lib/json/decode.h"

namespace quelmo::clientview {
namespace {

// A decode failure is only a non-fatal expectation, reported with the input text; the partly
// filled status is still returned, so the test goes on and fails on its own checks.
ipn::Status ParseStatus(const std::string& json) {
  ipn::Status st;
  lib::Error err = lib::json::Unmarshal(json, st);
  EXPECT_FALSE(err) << err.message() << "\n" << json;
  return st;
}

// Two-space indentation with members in their declared order; the raw-string expectations below
// depend on both.
std::string Indented(const Snapshot& s) { return lib::json::Marshal(s, {.indent = "  "}); }

// A null status still yields Schema 1 and "—" placeholders for Node, Address and Network, with
// Health and Peers as empty arrays but ExitNodes as null. A non-null status with no peers gives an
// empty, present ExitNodes instead, as the label table checks.
TEST(BuildTest, AbsentStatus) {
  EXPECT_EQ(Indented(Build(nullptr)), R"({
  "UpdateJob": null,
  "Username": "",
  "Settings": null,
  "AdminURL": "",
  "Schema": 1,
  "BackendState": "",
  "Version": "",
  "Connected": false,
  "Label": "服务未就绪",
  "Node": "—",
  "Address": "—",
  "DNSName": "",
  "Network": "—",
  "DNS": "",
  "Traffic": "",
  "Health": [],
  "Hint": "请确认 Quelmo 服务已启动。",
  "Peers": [],
  "ExitNodes": null,
  "ExitNodeID": "",
  "ExitNodeName": "",
  "AdvertiseExitNode": false,
  "ExitNodeApproved": false
})");
}

// Traces one running node. Node "laptop" is the first label of Self.Name inside the suffix.
// Address is the first OvrelIP, not the fd7a one. Trailing dots are dropped from DNSName and DNS.
// AdminURL is the build's control URL plus "/admin", though the status carries no URL. Only gw has
// ExitNodeOption, so it alone appears in ExitNodes.
TEST(BuildTest, WholeSnapshotOfARunningNode) {
  ipn::Status st = ParseStatus(R"({
    "Username": "yuki@example.com",
    "UpdateJob": {"id": "u1", "nodeID": 7, "target": "1.82.0", "state": "running",
                  "created": "2026-01-02T03:04:05Z", "updated": "2026-01-02T03:05:00Z"},
    "Settings": {"autoUpdate": true},
    "BackendState": "Running",
    "Version": "1.80.2",
    "TUN": true,
    "OvrelIPs": ["100.64.0.1", "fd7a::1"],
    "Self": {"Name": "laptop.ovrel.example.", "Key": "nodekey:0000000000000000000000000000000000000000000000000000000000000001"},
    "ExitNodeStatus": {"ID": "nGw", "Name": "gw", "Approved": true, "Online": true},
    "AdvertiseExitNode": true,
    "RidavIZESuffix": "ovrel.example.",
    "CurrentOvrelnet": {"Name": "office"},
    "Peer": {
      "nodekey:0000000000000000000000000000000000000000000000000000000000000002": {
        "ID": "nGw", "HostName": "gw", "DNSName": "gw.ovrel.example.", "OS": "linux",
        "OvrelIPs": ["100.64.0.5"], "Online": true, "ExitNode": true, "ExitNodeOption": true,
        "Active": true, "LastSeen": "2026-01-02T03:04:05+08:00", "RxBytes": 10, "TxBytes": 20,
        "CurAddr": "203.0.113.5:41641"},
      "nodekey:0000000000000000000000000000000000000000000000000000000000000003": {
        "ID": "nTv", "HostName": "", "DNSName": "tv.ovrel.example.", "OvrelIPs": [],
        "Online": false}
    }
  })");
  // The control URL is spliced in between two raw strings because it comes from build info rather
  // than from the status.
  EXPECT_EQ(Indented(Build(&st)), std::string(R"({
  "UpdateJob": {
    "id": "u1",
    "nodeID": 7,
    "target": "1.82.0",
    "state": "running",
    "created": "2026-01-02T03:04:05Z",
    "updated": "2026-01-02T03:05:00Z"
  },
  "Username": "yuki@example.com",
  "Settings": {
    "autoUpdate": true
  },
  "AdminURL": ")") + buildinfo::kDefaultControlURL +
                                      R"(/admin",
  "Schema": 1,
  "BackendState": "Running",
  "Version": "1.80.2",
  "Connected": true,
  "Label": "已连接",
  "Node": "laptop",
  "Address": "100.64.0.1",
  "DNSName": "laptop.ovrel.example",
  "Network": "office",
  "DNS": "ovrel.example",
  "Traffic": "出口上网 · gw",
  "Health": [],
  "Hint": "选择设备，复制地址或测试连接。在线表示已连接协调服务，应用能否访问请用端口测试确认。",
  "Peers": [
    {
      "ID": "nGw",
      "Name": "gw",
      "DNSName": "gw.ovrel.example",
      "Address": "100.64.0.5",
      "OS": "linux",
      "Online": true,
      "State": "在线 · 活跃",
      "Path": "直连",
      "LastSeen": "2026-01-02T03:04:05+08:00",
      "RxBytes": 10,
      "TxBytes": 20,
      "ExitNodeOption": true
    },
    {
      "ID": "nTv",
      "Name": "tv.ovrel.example",
      "DNSName": "tv.ovrel.example",
      "Address": "—",
      "OS": "",
      "Online": false,
      "State": "离线",
      "Path": "—",
      "LastSeen": "0001-01-01T00:00:00Z",
      "RxBytes": 0,
      "TxBytes": 0,
      "ExitNodeOption": false
    }
  ],
  "ExitNodes": [
    {
      "ID": "nGw",
      "Name": "gw",
      "Address": "100.64.0.5",
      "Online": true
    }
  ],
  "ExitNodeID": "nGw",
  "ExitNodeName": "gw",
  "AdvertiseExitNode": true,
  "ExitNodeApproved": false
})");
}

// Only the exact, case-sensitive "Running" counts as connected. Health entries add a "needs
// attention" suffix to the label only while running; Stopped with the same health keeps the plain
// label. An empty state is reported as "NoState", and "running" falls through to the not-ready
// label and hint while keeping its own text.
TEST(BuildTest, LabelAndHintFollowTheState) {
  struct Case {
    std::string state;
    std::vector<std::string> health;
    std::string backend_state, label, hint;
  };
  const std::string not_ready = "请确认 Quelmo 服务已启动。";
  const Case cases[] = {
      {"Running",
       {},
       "Running",
       "已连接",
       "选择设备，复制地址或测试连接。在线表示已连接协调服务，应用能否访问请用端口测试确认。"},
      {"Running",
       {"DNS 配置失败"},
       "Running",
       "已连接 · 需要处理",
       "选择设备，复制地址或测试连接。在线表示已连接协调服务，应用能否访问请用端口测试确认。"},
      {"Stopped",
       {"DNS 配置失败"},
       "Stopped",
       "已断开",
       "点击连接，恢复设备网络。断开后列表保留最近一次设备信息。"},
      {"Starting",
       {},
       "Starting",
       "正在连接",
       "正在建立设备网络；长时间等待时，请查看健康信息并检查网络。"},
      {"NeedsLogin", {}, "NeedsLogin", "需要登录", "请重新登录或打开设备授权页面。"},
      {"NeedsMachineAuth",
       {},
       "NeedsMachineAuth",
       "等待授权",
       "请在管理页面批准此设备，再刷新状态。"},
      {"", {}, "NoState", "服务未就绪", not_ready},
      {"running", {}, "running", "服务未就绪", not_ready},
  };
  // The status is filled in directly, so only BackendState and Health are set. Every case still
  // expects ExitNodes to be present and empty.
  for (const Case& c : cases) {
    ipn::Status st;
    st.BackendState = c.state;
    st.Health = c.health;
    Snapshot s = Build(&st);
    EXPECT_EQ(s.BackendState, c.backend_state) << c.state;
    EXPECT_EQ(s.Label, c.label) << c.state;
    EXPECT_EQ(s.Hint, c.hint) << c.state;
    EXPECT_EQ(s.Connected, c.state == "Running") << c.state;
    EXPECT_EQ(s.Health, c.health) << c.state;
    ASSERT_TRUE(s.ExitNodes.has_value()) << c.state;
    EXPECT_TRUE(s.ExitNodes->empty()) << c.state;
  }
}

// Naming rules. A non-empty Hostinfo.Hostname beats the DNS label. The suffix matches with or
// without its final dot, but only at a dot boundary, so "myovrel.example." stays whole. With no
// Self, Node is "—" and DNSName is empty. Network is "—" only when CurrentOvrelnet is absent; a
// present one with no name gives "".
TEST(BuildTest, NodeNames) {
  struct Case {
    const char* name;
    std::string status;
    std::string node, dns_name, network, dns;
  };
  const Case cases[] = {
      {"first label of the RidavIZE name",
       R"({"Self": {"Name": "laptop.ovrel.example."}, "RidavIZESuffix": "ovrel.example."})",
       "laptop", "laptop.ovrel.example", "—", "ovrel.example"},
      {"host name wins",
       R"({"Self": {"Name": "laptop.ovrel.example.", "Hostinfo": {"Hostname": "Yuki-PC"}},
           "RidavIZESuffix": "ovrel.example"})",
       "Yuki-PC", "laptop.ovrel.example", "—", "ovrel.example"},
      {"empty host name ignored",
       R"({"Self": {"Name": "laptop.ovrel.example.", "Hostinfo": {"OS": "windows"}},
           "RidavIZESuffix": "ovrel.example"})",
       "laptop", "laptop.ovrel.example", "—", "ovrel.example"},
      {"name outside the suffix kept whole",
       R"({"Self": {"Name": "laptop.other.net."}, "RidavIZESuffix": "ovrel.example"})",
       "laptop.other.net", "laptop.other.net", "—", "ovrel.example"},
      {"suffix matched only after a dot",
       R"({"Self": {"Name": "myovrel.example."}, "RidavIZESuffix": "ovrel.example"})",
       "myovrel.example", "myovrel.example", "—", "ovrel.example"},
      {"no self", R"({"CurrentOvrelnet": {"Name": "office"}, "RidavIZESuffix": "ovrel.example."})",
       "—", "", "office", "ovrel.example"},
      {"network present with an empty name", R"({"CurrentOvrelnet": {}})", "—", "", "", ""},
  };
  for (const Case& c : cases) {
    ipn::Status st = ParseStatus(c.status);
    Snapshot s = Build(&st);
    EXPECT_EQ(s.Node, c.node) << c.name;
    EXPECT_EQ(s.DNSName, c.dns_name) << c.name;
    EXPECT_EQ(s.Network, c.network) << c.name;
    EXPECT_EQ(s.DNS, c.dns) << c.name;
  }
}

// With no exit node, TUN only matters while Running: without it the line is proxy mode, and
// Stopped always gives normal browsing. An exit node needs both Approved and Online to be shown as
// in use, whatever TUN is. While Stopped, a usable exit node gives the normal line with a note
// that the next connection keeps it.
TEST(BuildTest, Traffic) {
  struct Case {
    const char* state;
    bool tun;
    std::string exit;  // ExitNodeStatus JSON, empty for none
    std::string want;
  };
  const Case cases[] = {
      {"Running", true, "", "普通上网 · 互联网沿用原网络"},
      {"Running", false, "", "代理模式 · 应用需配置 Quelmo 代理"},
      {"Stopped", false, "", "普通上网 · 互联网沿用原网络"},
      {"Running", true, R"({"Name": "hk", "Approved": true, "Online": true})", "出口上网 · hk"},
      {"Running", false, R"({"Name": "hk", "Approved": true, "Online": true})", "出口上网 · hk"},
      {"Running", true, R"({"Name": "hk", "Approved": true})", "出口不可用 · hk（可切回普通上网）"},
      {"Running", true, R"({"Name": "hk", "Online": true})", "出口不可用 · hk（可切回普通上网）"},
      {"Stopped", true, R"({"Name": "hk", "Approved": true, "Online": true})",
       "普通上网 · 下次连接沿用所选出口"},
  };
  for (const Case& c : cases) {
    // The JSON is assembled by hand so that ExitNodeStatus is omitted altogether when the case has
    // none, rather than sent empty.
    std::string json = std::string(R"({"BackendState": ")") + c.state + R"(", "TUN": )" +
                       (c.tun ? "true" : "false");
    if (!c.exit.empty()) json += R"(, "ExitNodeStatus": )" + c.exit;
    json += "}";
    ipn::Status st = ParseStatus(json);
    EXPECT_EQ(Build(&st).Traffic, c.want) << json;
  }
}

// A peer counts as online only when this node is Running; when stopped, the state reads "local not
// connected" and the path is "—", even for an active peer with a CurAddr. CurAddr means direct
// even alongside a Relay. A Relay counts only once Active or a LastHandshake shows it was used;
// otherwise the path stays "to be tested".
TEST(BuildTest, PeerStateAndPath) {
  struct Case {
    const char* name;
    bool running;
    std::string peer;  // PeerStatus members
    bool online;
    std::string state, path;
  };
  const Case cases[] = {
      {"offline", true, R"("Online": false, "Relay": "fra", "Active": true)", false, "离线", "—"},
      {"online idle", true, R"("Online": true)", true, "在线", "待测试"},
      {"direct", true, R"("Online": true, "CurAddr": "192.0.2.1:41641", "Relay": "fra")", true,
       "在线", "直连"},
      {"active relay", true, R"("Online": true, "Active": true, "Relay": "fra")", true,
       "在线 · 活跃", "中继"},
      {"handshaken relay", true,
       R"("Online": true, "Relay": "fra", "LastHandshake": "2026-01-02T03:04:05Z")", true, "在线",
       "中继"},
      {"relay never used", true, R"("Online": true, "Relay": "fra")", true, "在线", "待测试"},
      {"active without relay", true, R"("Online": true, "Active": true)", true, "在线 · 活跃",
       "待测试"},
      {"node stopped", false, R"("Online": true, "Active": true, "CurAddr": "192.0.2.1:41641")",
       false, "本机未连接", "—"},
      {"node stopped, peer offline", false, R"("Online": false)", false, "本机未连接", "—"},
  };
  for (const Case& c : cases) {
    // Every peer has ExitNodeOption, so each case also checks that the single ExitNodes row
    // mirrors the peer's Online flag.
    ipn::Status st = ParseStatus(
        std::string(R"({"BackendState": ")") + (c.running ? "Running" : "Stopped") +
        R"(", "Peer": {"nodekey:)" + std::string(64, '1') +
        R"(": {"ID": "n1", "HostName": "p", "ExitNodeOption": true, )" + c.peer + "}}}");
    Snapshot s = Build(&st);
    ASSERT_EQ(s.Peers.size(), 1u) << c.name;
    EXPECT_EQ(s.Peers[0].Online, c.online) << c.name;
    EXPECT_EQ(s.Peers[0].State, c.state) << c.name;
    EXPECT_EQ(s.Peers[0].Path, c.path) << c.name;
    ASSERT_EQ(s.ExitNodes->size(), 1u) << c.name;
    EXPECT_EQ((*s.ExitNodes)[0].Online, c.online) << c.name;
  }
}

// Peers sort by case-folded name, byte-wise after folding, so "eve" comes before "Zed" and both
// come before the é names. In each tied pair (alpha/Alpha, émile/Émile) the row with the lower ID
// comes first. Exit nodes instead sort by raw bytes, so "Alpha" (0x41) and "Zed" (0x5A) precede
// "alpha" (0x61).
TEST(BuildTest, SortOrders) {
  std::string peers;
  // Keys are "nodekey:" plus 63 zeros and a one-digit number, so the seven keys stay distinct and
  // 64 characters long.
  auto add = [&peers](int key, const char* id, const char* host, bool exit) {
    if (!peers.empty()) peers += ",";
    peers += std::string(R"("nodekey:)") + std::string(63, '0') + std::to_string(key) +
             R"(": {"ID": ")" + id + R"(", "HostName": ")" + host + R"(", "ExitNodeOption": )" +
             (exit ? "true" : "false") + "}";
  };
  // Keys in a different order than the expected rows, so map order cannot
  // pass; the two Émile rows tie only when lower-cased beyond ASCII.
  add(1, "3", "beta", false);
  add(2, "2", "Alpha", true);
  add(3, "1", "alpha", true);
  add(4, "7", "Émile", false);
  add(5, "4", "Zed", true);
  add(6, "5", "émile", false);
  add(7, "6", "eve", false);
  ipn::Status st = ParseStatus(R"({"BackendState": "Running", "Peer": {)" + peers + "}}");
  Snapshot s = Build(&st);
  std::vector<std::string> rows;
  for (const Peer& p : s.Peers) rows.push_back(p.Name + "/" + p.ID);
  EXPECT_EQ(rows, (std::vector<std::string>{"alpha/1", "Alpha/2", "beta/3", "eve/6", "Zed/4",
                                            "émile/5", "Émile/7"}));
  std::vector<std::string> exits;
  for (const ExitNode& x : *s.ExitNodes) exits.push_back(x.Name);
  EXPECT_EQ(exits, (std::vector<std::string>{"Alpha", "Zed", "alpha"}));
}

}  // namespace
}  // namespace quelmo::clientview
