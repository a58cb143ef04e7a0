/*
 * Exercises the status command end to end against a fake daemon. Each test sets the JSON status
 * the daemon returns, runs the command through RunCommand, and checks exit status, stdout, stderr
 * and how many status requests reached the daemon. TwoPeers and Office build status documents. The
 * expected header and table strings are compared byte for byte, so every column is as wide as its
 * longest cell. Other tests check that filtering agrees between text, JSON and view output, that
 * daemon faults become readable errors, that remote text is escaped, and how --watch spaces its
 * requests.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "buildinfo.h"
#include "cli/cli.h"
#include "lib/format.h"
#include "lib/io.h"
#include "lib/time.h"
#include "testing/command.h"
#include "testing/fake_daemon.h"
#include "testing/fixtures.h"

namespace quelmo::cli {
namespace {

using quelmo::testing::DaemonState;
using quelmo::testing::FakeDaemon;
using quelmo::testing::Fault;
using quelmo::testing::Json;
using quelmo::testing::NodeKeyText;
using std::chrono::hours;
using std::chrono::milliseconds;
using std::chrono::minutes;
using std::chrono::seconds;

using quelmo::testing::Outcome;

// Returns the UTC RFC 3339 time d before now, so handshakes render as relative ages: 3m10s ago
// prints as "3m ago" and 50 hours as "2d ago".
std::string Ago(lib::Duration d) { return lib::Time::Now().Add(-d).UTC().FormatRFC3339(); }

// The local node. Its Name with a trailing dot shows in the header as "laptop", and NodeKeyText(1)
// shows as nodekey: plus twelve zero digits and an ellipsis.
Json Self() {
  return {{"StableID", "nSelf"},
          {"Name", "laptop.ovrel.example."},
          {"Key", NodeKeyText(1)},
          {"Machine", lib::Sprintf("mkey:%064x", 1)}};
}

// A node in the given state with two peers: nas (direct, active) and a
// host-name-less tv without OS, address or handshake.
Json TwoPeers(const char* state) {
  // tv has an empty HostName, so the table names it by its DNS name. The expected tables list nas
  // before tv.
  return {{"BackendState", state},
          {"Version", "1.80.2"},
          {"Self", Self()},
          {"Peer",
           {{NodeKeyText(3),
             {{"ID", "nTv"},
              {"HostName", ""},
              {"DNSName", "tv.ovrel.example."},
              {"OvrelIPs", Json::array()},
              {"Online", false}}},
            {NodeKeyText(2),
             {{"ID", "nNas"},
              {"HostName", "nas"},
              {"DNSName", "nas.ovrel.example."},
              {"OS", "linux"},
              {"OvrelIPs", {"100.64.0.4"}},
              {"Online", true},
              {"Active", true},
              {"CurAddr", "192.0.2.1:41641"},
              {"Relay", "fra"},
              {"LastHandshake", Ago(minutes(3) + seconds(10))},
              {"RxBytes", 1536}}}}}};
}

// A running userspace node with every header row and three peers.
Json Office() {
  // Self has no Name and no StableID, so the header shows "(unnamed)" and node id "-".
  // ExitNodeStatus lacks Online, which prints as false. RxBytes 1610612736 is 1.5 × 1073741824 and
  // prints as 1.5 GiB. TxBytes 1048575 is one byte short of 1 MiB and prints as 1024.0 KiB.
  return {
      {"Username", "yuki@example.com"},
      {"BackendState", "Running"},
      {"Version", "1.80.2"},
      {"OvrelIPs", {"100.64.0.1", "fd7a:115c:a1e0::1"}},
      {"Self", {{"Name", ""}, {"Key", NodeKeyText(1)}, {"Machine", lib::Sprintf("mkey:%064x", 1)}}},
      {"ExitNodeStatus", {{"ID", "nGw"}, {"Name", "gw"}, {"Approved", true}}},
      {"Health", {"DNS: could not set resolver", "clock skew: 5m"}},
      {"RidavIZESuffix", "ovrel.example"},
      {"CurrentOvrelnet", {{"Name", "office"}}},
      {"Peer",
       {{NodeKeyText(7),
         {{"ID", "nRunner"},
          {"HostName", "runner"},
          {"DNSName", "runner.ovrel.example."},
          {"OS", "windows"},
          {"OvrelIPs", {"100.64.0.6"}},
          {"Online", true},
          {"ExitNodeOption", true},
          {"Relay", "fra"},
          {"LastHandshake", Ago(hours(50))}}},
        {NodeKeyText(8),
         {{"ID", "nGw"},
          {"HostName", "gw"},
          {"DNSName", "gw.ovrel.example."},
          {"OS", "linux"},
          {"OvrelIPs", {"100.64.0.5"}},
          {"Tags", {"tag:exit", "tag:b"}},
          {"Online", true},
          {"ExitNode", true},
          {"ExitNodeOption", true},
          {"Active", true},
          {"CurAddr", "203.0.113.5:41641"},
          {"Relay", "hkg"},
          {"LastHandshake", Ago(minutes(90))},
          {"RxBytes", 1610612736},
          {"TxBytes", 1048575}}},
        {NodeKeyText(9),
         {{"ID", "nPhone"},
          {"HostName", "phone"},
          {"DNSName", "phone.ovrel.example."},
          {"OS", "android"},
          {"OvrelIPs", {"fd7a:115c:a1e0::2"}},
          {"Tags", {"tag:mobile"}},
          {"Online", false},
          {"Relay", "tok"}}}}}};
}

// Rows come out in name order (gw, phone, runner) although the keys are 8, 9 and 7. gw is direct
// because it has CurAddr, while runner and phone fall back to relay. 90 minutes prints as "1h
// ago".
const std::string kOfficeTable =
    "NAME    OS       ADDRESS            PATH    RELAY  LAST-HANDSHAKE  RX       TX          "
    "STATUS\n"
    "gw      linux    100.64.0.5         direct  hkg    1h ago          1.5 GiB  1024.0 KiB  "
    "online, active, exit node, tag:exit\n"
    "phone   android  fd7a:115c:a1e0::2  relay   tok    never           0 B      0 B         "
    "offline, tag:mobile\n"
    "runner  windows  100.64.0.6         relay   fra    2d ago          0 B      0 B         "
    "online, exit option\n";

// Lacks the peers line, which each case appends with its own count. No hint follows because the
// backend is Running.
const std::string kOfficeHeader =
    "backend state:  Running\n"
    "version:        1.80.2\n"
    "account:        yuki@example.com\n"
    "tun:            userspace (use `quelmo proxy` to reach the ovrelnet)\n"
    "node:           (unnamed)\n"
    "node id:        -\n"
    "addresses:      100.64.0.1, fd7a:115c:a1e0::1\n"
    "node key:       nodekey:000000000000…\n"
    "machine key:    mkey:000000000000…\n"
    "ovrelnet:       office\n"
    "ridavize:       ovrel.example\n"
    "exit node:      nGw (online: false)\n"
    "health:         DNS: could not set resolver\n"
    "health:         clock skew: 5m\n";

// The account is "-" because Username is absent. tun reads "not running" because TUN is false and
// the state is not Running.
const std::string kNeedsLoginHeader =
    "backend state:  NeedsLogin\n"
    "version:        1.80.2\n"
    "account:        -\n"
    "tun:            not running\n"
    "node:           laptop\n"
    "node id:        nSelf\n"
    "addresses:      -\n"
    "node key:       nodekey:000000000000…\n"
    "machine key:    mkey:000000000000…\n"
    "health:         ok\n";

const std::string kHint = "hint: the node is not running; run `quelmo up` to bring it up\n\n";
const std::string kNoPeers = "no peers: this node is the only one in the ovrelnet so far\n";

class StatusTest : public ::testing::Test {
 protected:
  // The daemon must start before each test; a truthy result from Start aborts the test before any
  // command runs.
  void SetUp() override { ASSERT_FALSE(daemon_.Start()); }

  void SetStatus(Json st) {
    daemon_.WithState([&](DaemonState& s) { s.status = std::move(st); });
  }

  // Prepends the subcommand and this daemon's socket. A --socket given later in args takes its
  // place, as the blank-socket case in BadInputFailsBeforeAsking shows.
  Outcome Run(std::vector<std::string> args, const lib::Context& ctx = lib::Context::Background()) {
    args.insert(args.begin(), {"status", "--socket", daemon_.address()});
    return quelmo::testing::RunCommand(args, "", ctx);
  }

  // Counts requests to the status endpoint in the daemon's log. Tests use it to show that a
  // failure came before any request, or that exactly one request was made.
  size_t StatusRequests() { return daemon_.log().ForPath("/localapi/status").size(); }

  FakeDaemon daemon_;
};

// The cases fix the order of checks. Extra arguments are reported even when --watch and --timeout
// are also wrong. A blank socket comes before a short --watch, the one-second minimum before the
// --json conflict, and a --watch conflict before --timeout 0.
TEST_F(StatusTest, BadInputFailsBeforeAsking) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {{"extra"}, "status takes no arguments, got \"extra\""},
      {{"--watch", "500ms", "--timeout", "0", "extra", "more"},
       "status takes no arguments, got \"extra\""},
      {{"--socket", " ", "--watch", "500ms"}, "ipnserver: no socket path"},
      {{"--watch", "500ms"}, "--watch must be at least 1s"},
      {{"--watch", "-2s"}, "--watch must be at least 1s"},
      {{"--watch", "500ms", "--json"}, "--watch must be at least 1s"},
      {{"--watch", "2s", "--json"}, "--watch cannot be combined with JSON output"},
      {{"--watch", "2s", "--view", "--timeout", "0"},
       "--watch cannot be combined with JSON output"},
      {{"--timeout", "0"}, "--timeout must be positive"},
      {{"--timeout", "-1s", "--json"}, "--timeout must be positive"},
  };
  for (const Case& c : cases) {
    Outcome o = Run(c.args);
    EXPECT_EQ(o.status, 1) << c.err;
    EXPECT_EQ(o.out, "") << c.err;
    EXPECT_EQ(o.err, "quelmo: " + c.err + "\n");
  }
  // Zero requests across all cases means every rejection happens before the daemon is asked.
  EXPECT_EQ(StatusRequests(), 0u);
}

TEST_F(StatusTest, Reports) {
  // quiet is Office with no active peer, which drives the --active empty message. lonely drops the
  // Peer member entirely, giving a running node with no peers.
  Json quiet = Office();
  for (auto& [key, peer] : quiet["Peer"].items()) peer["Active"] = false;
  Json lonely = TwoPeers("Running");
  lonely.erase("Peer");

  struct Case {
    const char* name;
    Json status;
    std::vector<std::string> args;
    std::string want;
  };
  // A not-running node still lists its peers, but each shows local-disconnected and no path.
  // --online on a NeedsLogin node empties the table. The filter ignores case and surrounding
  // blanks (WIN, FD7A:, Phone.Ovrel, " WINDOWS "). With no self, every key row reads "-".
  const Case cases[] = {
      {"running, no peers",
       lonely,
       {},
       "backend state:  Running\n"
       "version:        1.80.2\n"
       "account:        -\n"
       "tun:            userspace (use `quelmo proxy` to reach the ovrelnet)\n"
       "node:           laptop\n"
       "node id:        nSelf\n"
       "addresses:      -\n"
       "node key:       nodekey:000000000000…\n"
       "machine key:    mkey:000000000000…\n"
       "health:         ok\n"
       "peers:          none\n\n" +
           kNoPeers},
      {"no self, no state",
       Json{{"TUN", true}},
       {},
       "backend state:  NoState\n"
       "version:        -\n"
       "account:        -\n"
       "tun:            device (the operating system routes the ovrelnet)\n"
       "node:           (none yet)\n"
       "node id:        -\n"
       "addresses:      -\n"
       "node key:       -\n"
       "machine key:    -\n"
       "health:         ok\n"
       "peers:          none\n\n" +
           kHint + kNoPeers},
      {"not running",
       TwoPeers("NeedsLogin"),
       {},
       kNeedsLoginHeader + "peers:          2\n\n" + kHint +
           "NAME  OS     ADDRESS     PATH  RELAY  LAST-HANDSHAKE  RX       TX   STATUS\n"
           "nas   linux  100.64.0.4  -     -      3m ago          1.5 KiB  0 B  local-disconnected "
           "(peer status unknown)\n"
           "tv    -      -           -     -      never           0 B      0 B  local-disconnected "
           "(peer status unknown)\n"},
      {"running",
       TwoPeers("Running"),
       {"--peers"},
       "NAME  OS     ADDRESS     PATH    RELAY  LAST-HANDSHAKE  RX       TX   STATUS\n"
       "nas   linux  100.64.0.4  direct  fra    3m ago          1.5 KiB  0 B  online, active\n"
       "tv    -      -           -       -      never           0 B      0 B  offline\n"},
      {"every header row", Office(), {}, kOfficeHeader + "peers:          3\n\n" + kOfficeTable},
      {"peers only", Office(), {"--peers"}, kOfficeTable},
      {"active only",
       Office(),
       {"--active"},
       "NAME  OS     ADDRESS     PATH    RELAY  LAST-HANDSHAKE  RX       TX          STATUS\n"
       "gw    linux  100.64.0.5  direct  hkg    1h ago          1.5 GiB  1024.0 KiB  online, "
       "active, exit node, tag:exit\n"},
      {"peers and active",
       Office(),
       {"--peers", "--active"},
       "NAME  OS     ADDRESS     PATH    RELAY  LAST-HANDSHAKE  RX       TX          STATUS\n"
       "gw    linux  100.64.0.5  direct  hkg    1h ago          1.5 GiB  1024.0 KiB  online, "
       "active, exit node, tag:exit\n"},
      {"nobody active", quiet, {"--active"}, "no peers are carrying traffic right now\n"},
      {"online only",
       Office(),
       {"--online", "--peers"},
       "NAME    OS       ADDRESS     PATH    RELAY  LAST-HANDSHAKE  RX       TX          STATUS\n"
       "gw      linux    100.64.0.5  direct  hkg    1h ago          1.5 GiB  1024.0 KiB  online, "
       "active, exit node, tag:exit\n"
       "runner  windows  100.64.0.6  relay   fra    2d ago          0 B      0 B         online, "
       "exit option\n"},
      {"online only while not running",
       TwoPeers("NeedsLogin"),
       {"--online"},
       kNeedsLoginHeader + "peers:          none\n\n" + kHint + kNoPeers},
      {"filter by OS",
       Office(),
       {"--filter", "WIN", "--peers"},
       "NAME    OS       ADDRESS     PATH   RELAY  LAST-HANDSHAKE  RX   TX   STATUS\n"
       "runner  windows  100.64.0.6  relay  fra    2d ago          0 B  0 B  online, exit "
       "option\n"},
      {"filter by address",
       Office(),
       {"--filter", "FD7A:", "--peers"},
       "NAME   OS       ADDRESS            PATH   RELAY  LAST-HANDSHAKE  RX   TX   STATUS\n"
       "phone  android  fd7a:115c:a1e0::2  relay  tok    never           0 B  0 B  offline, "
       "tag:mobile\n"},
      {"filter by DNS name and online",
       Office(),
       {"--filter", "Phone.Ovrel", "--online"},
       kOfficeHeader + "peers:          none\n\n" + kNoPeers},
      {"filter blanks do not count",
       Office(),
       {"--filter", " WINDOWS ", "--peers"},
       "NAME    OS       ADDRESS     PATH   RELAY  LAST-HANDSHAKE  RX   TX   STATUS\n"
       "runner  windows  100.64.0.6  relay  fra    2d ago          0 B  0 B  online, exit "
       "option\n"},
  };
  // The log is cleared for each case, so the single-request check counts only this run.
  for (const Case& c : cases) {
    SetStatus(c.status);
    daemon_.log().Clear();
    Outcome o = Run(c.args);
    EXPECT_EQ(o.status, 0) << c.name << ": " << o.err;
    EXPECT_EQ(o.err, "") << c.name;
    EXPECT_EQ(o.out, c.want) << c.name;
    EXPECT_EQ(StatusRequests(), 1u) << c.name;
  }
}

// The table, the JSON and the snapshot view apply one filter, so every query
// selects the same devices in all of them.
TEST_F(StatusTest, FilterSelectsTheSamePeersAsTheView) {
  // Every query runs with and without --online against three statuses: the empty query,
  // punctuation, a dash, an em dash and a two-word string. The peer IDs from --json must equal
  // those from --view each time.
  for (const Json& st : {Office(), TwoPeers("Running"), TwoPeers("Stopped")}) {
    SetStatus(st);
    for (const char* query : {"", "WIN", " linux ", "FD7A:", "phone.ovrel", "-", "\u2014", "tv",
                              ". ", "android fd7a"}) {
      for (bool online : {false, true}) {
        std::vector<std::string> args = {"--filter", query};
        if (online) args.push_back("--online");
        Outcome plain = Run([&] {
          auto a = args;
          a.push_back("--json");
          return a;
        }());
        Outcome view = Run([&] {
          auto a = args;
          a.push_back("--view");
          return a;
        }());
        ASSERT_EQ(plain.status, 0) << plain.err;
        ASSERT_EQ(view.status, 0) << view.err;
        std::set<std::string> from_status, from_view;
        const Json peers = Json::parse(plain.out)["Peer"];
        // When nothing matches, the JSON has no Peer member, so the set stays empty instead of
        // failing on a missing object.
        if (peers.is_object()) {
          for (const auto& [key, peer] : peers.items()) from_status.insert(peer["ID"]);
        }
        const Json snapshot = Json::parse(view.out);
        for (const Json& row : snapshot["Peers"]) {
          from_view.insert(row["ID"].get<std::string>());
        }
        EXPECT_EQ(from_status, from_view)
            << "query " << ::testing::PrintToString(query) << " online " << online;
      }
    }
  }
}

TEST_F(StatusTest, JSONIsTheFilteredStatus) {
  // desk's host name holds angle brackets and its LastSeen has a fractional second, so the test
  // can check how JSON output encodes both.
  Json st = {{"BackendState", "Running"},
             {"TUN", true},
             {"Peer",
              {{NodeKeyText(2),
                {{"ID", "nNas"},
                 {"PublicKey", NodeKeyText(2)},
                 {"HostName", "nas"},
                 {"DNSName", "nas.ovrel.example."},
                 {"OS", "linux"},
                 {"OvrelIPs", {"100.64.0.4"}},
                 {"Online", true}}},
               {NodeKeyText(3),
                {{"ID", "nDesk"},
                 {"PublicKey", NodeKeyText(3)},
                 {"HostName", "desk<1>"},
                 {"DNSName", "desk.ovrel.example."},
                 {"OS", "windows"},
                 {"OvrelIPs", {"100.64.0.3"}},
                 {"Online", true},
                 {"LastSeen", "2026-01-02T03:04:05.5+08:00"},
                 {"RxBytes", 5},
                 {"TxBytes", 7},
                 {"InNetworkMap", true},
                 {"InRidavIZE", true}}}}}};
  SetStatus(st);
  Outcome o = Run({"--json", "--filter", "WIN", "--peers"});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, R"({
  "BackendState": "Running",
  "TUN": true,
  "Peer": {
    "nodekey:0000000000000000000000000000000000000000000000000000000000000003": {
      "ID": "nDesk",
      "PublicKey": "nodekey:0000000000000000000000000000000000000000000000000000000000000003",
      "HostName": "desk\u003c1\u003e",
      "DNSName": "desk.ovrel.example.",
      "OS": "windows",
      "OvrelIPs": [
        "100.64.0.3"
      ],
      "Online": true,
      "LastSeen": "2026-01-02T03:04:05+08:00",
      "RxBytes": 5,
      "TxBytes": 7,
      "InNetworkMap": true,
      "InRidavIZE": true,
      "PathType": "none"
    }
  }
}
)");

  // Without a filter every peer is printed; with one that matches nothing the
  // status has no "Peer" member at all.
  o = Run({"--json"});
  EXPECT_NE(o.out.find(NodeKeyText(2)), std::string::npos);
  EXPECT_NE(o.out.find(NodeKeyText(3)), std::string::npos);
  o = Run({"--json", "--online", "--filter", "mac"});
  EXPECT_EQ(o.out, "{\n  \"BackendState\": \"Running\",\n  \"TUN\": true\n}\n");
}

TEST_F(StatusTest, ViewIsTheFilteredSnapshot) {
  SetStatus(TwoPeers("Running"));
  // Only nas is expected. The " NAS " filter matches nas alone, and --online drops tv because it
  // is offline. nas has no LastSeen, so the zero time appears.
  const std::string want = std::string(R"({
  "UpdateJob": null,
  "Username": "",
  "Settings": null,
  "AdminURL": ")") + buildinfo::kDefaultControlURL +
                           R"(/admin",
  "Schema": 1,
  "BackendState": "Running",
  "Version": "1.80.2",
  "Connected": true,
  "Label": "已连接",
  "Node": "laptop.ovrel.example",
  "Address": "—",
  "DNSName": "laptop.ovrel.example",
  "Network": "—",
  "DNS": "",
  "Traffic": "代理模式 · 应用需配置 Quelmo 代理",
  "Health": [],
  "Hint": "选择设备，复制地址或测试连接。在线表示已连接协调服务，应用能否访问请用端口测试确认。",
  "Peers": [
    {
      "ID": "nNas",
      "Name": "nas",
      "DNSName": "nas.ovrel.example",
      "Address": "100.64.0.4",
      "OS": "linux",
      "Online": true,
      "State": "在线 · 活跃",
      "Path": "直连",
      "LastSeen": "0001-01-01T00:00:00Z",
      "RxBytes": 1536,
      "TxBytes": 0,
      "ExitNodeOption": false
    }
  ],
  "ExitNodes": [],
  "ExitNodeID": "",
  "ExitNodeName": "",
  "AdvertiseExitNode": false,
  "ExitNodeApproved": false
}
)";
  // --json and --peers change nothing once --view is given.
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"--view", "--filter", " NAS "}, {"--view", "--online", "--json", "--peers"}}) {
    Outcome o = Run(args);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, want) << args.back();
  }
}

TEST_F(StatusTest, DaemonFailures) {
  // A hanging endpoint with a 300ms timeout must fail no sooner than that deadline and well before
  // two seconds. The message names the socket.
  daemon_.SetFault("/localapi/status", Fault::Hang());
  auto start = lib::Clock::now();
  Outcome o = Run({"--timeout", "300ms"});
  auto took = lib::Clock::now() - start;
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, "");
  EXPECT_THAT(o.err, ::testing::StartsWith(
                         "quelmo: quelmod did not answer /localapi/status within the deadline "
                         "(socket " +
                         daemon_.address() + "); it is running but busy or wedged: "));
  EXPECT_GE(took, milliseconds(300));
  EXPECT_LT(took, seconds(2));
  daemon_.ClearFaults();

  // A daemon error reply comes through as the endpoint path followed by the daemon's own message.
  daemon_.SetFault("/localapi/status", Fault::AckError(500, "backend not ready"));
  o = Run({});
  EXPECT_EQ(o.err, "quelmo: quelmod: /localapi/status: backend not ready\n");
  daemon_.ClearFaults();

  const std::string address = daemon_.address();
  // After Stop the connection fails outright, and this is reported as the daemon not running
  // rather than as a timeout.
  daemon_.Stop();
  o = Run({"--socket", address});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, "");
  EXPECT_THAT(o.err, ::testing::StartsWith("quelmo: quelmod is not running (socket " + address +
                                           "); start it with `quelmod`: "));
}

// Names, versions and health texts come from other machines: none of them
// may move the cursor, retitle the window or start a line of its own.
TEST_F(StatusTest, TextFromOtherMachinesIsShownEscaped) {
  // The fields carry an escape sequence, a title-setting sequence ending in BEL, an embedded
  // newline followed by forged output, and the character U+0085.
  SetStatus({{"BackendState", "Running"},
             {"Version", "1.0\x1b[2J"},
             {"Health", {"ok\nquelmo: node is Running"}},
             {"Peer",
              {{NodeKeyText(2),
                {{"ID", "nEvil"},
                 {"PublicKey", NodeKeyText(2)},
                 {"HostName", "evil\x1b]0;owned\x07"},
                 {"OS", "li\u0085nux"},
                 {"Online", true}}}}}});
  Outcome o = Run({"--peers"});
  EXPECT_EQ(o.status, 0) << o.err;
  // Table cells and header values both come out with their control characters written as backslash
  // escapes. The final check finds no byte below 0x20 other than newline anywhere in the report.
  EXPECT_THAT(o.out, ::testing::HasSubstr("evil\\x1b]0;owned\\a  li\\u0085nux"));
  o = Run({});
  EXPECT_THAT(o.out, ::testing::HasSubstr("version:        1.0\\x1b[2J\n"));
  EXPECT_THAT(o.out, ::testing::HasSubstr("health:         ok\\nquelmo: node is Running\n"));
  EXPECT_FALSE(std::any_of(o.out.begin(), o.out.end(), [](char c) {
    return c != '\n' && static_cast<unsigned char>(c) < 0x20;
  })) << o.out;
}

TEST_F(StatusTest, LargestTimeoutIsNoDeadline) {
  // A timeout this large must still be accepted and let the request complete with exit status 0.
  Outcome o = Run({"--timeout", "2562047h47m16.854775807s"});
  EXPECT_EQ(o.status, 0) << o.err;
}

// A report as --watch prints it: an empty line and the bracketed local time first.
const char kWatchReport[] =
    R"(\n\[\d\d:\d\d:\d\d\]\n)"
    "NAME  OS     ADDRESS     PATH    RELAY  LAST-HANDSHAKE  RX       TX   STATUS\n"
    "nas   linux  100.64\\.0\\.4  direct  fra    3m ago          1\\.5 KiB  0 B  online, active\n"
    "tv    -      -           -       -      never           0 B      0 B  offline\n";

TEST_F(StatusTest, WatchRepeatsUntilTheContextEnds) {
  // With a 1s interval and a 1.5s caller deadline, the first report prints at once and the sleep
  // ends at about 1s. The second report then prints, and the next sleep is cut off at 1.5s. That
  // gives exactly two reports, two requests, and exit status 1 with the context error.
  SetStatus(TwoPeers("Running"));
  Outcome o = Run({"--watch", "1s", "--peers"},
                  lib::WithTimeout(lib::Context::Background(), milliseconds(1500)));
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "quelmo: context deadline exceeded\n");
  EXPECT_TRUE(std::regex_match(o.out, std::regex(std::string(kWatchReport) + kWatchReport)))
      << o.out;
  EXPECT_EQ(StatusRequests(), 2u);
}

TEST_F(StatusTest, WatchWaitsFromTheEndOfEachReport) {
  // Reports take 400ms, so the second request starts at 1.4s and is cut off
  // by the caller's deadline; a period counted from the start would fit two.
  SetStatus(TwoPeers("Running"));
  // The second request is logged although its answer never arrives, so the count is 2 while only
  // one report prints. The error is the per-request deadline message because the caller's 1.6s
  // context ends well before the 5s timeout.
  daemon_.SetFault("/localapi/status", Fault::Delay(milliseconds(400)));
  Outcome o = Run({"--watch", "1s", "--peers", "--timeout", "5s"},
                  lib::WithTimeout(lib::Context::Background(), milliseconds(1600)));
  EXPECT_EQ(o.status, 1);
  EXPECT_TRUE(std::regex_match(o.out, std::regex(kWatchReport))) << o.out;
  EXPECT_THAT(o.err, ::testing::StartsWith("quelmo: quelmod did not answer /localapi/status"));
  EXPECT_EQ(StatusRequests(), 2u);
}

}  // namespace
}  // namespace quelmo::cli
