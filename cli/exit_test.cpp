/*
 * Drives the `exit-node` and `proxy` commands against a FakeDaemon, checking what they print,
 * their exit status and which local API requests reached the daemon. ExitNodeTest seeds status and
 * preferences and compares each set-prefs body with the stored preferences plus only the expected
 * changes; ProxyTest installs a different info answer for each run. Refusals are checked by
 * counting logged requests, so a command that fails must do so before writing.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "lib/time.h"
#include "testing/command.h"
#include "testing/fake_daemon.h"
#include "testing/fixtures.h"

namespace quelmo::cli {
namespace {

using quelmo::testing::DaemonState;
using quelmo::testing::ExitNodeCase;
using quelmo::testing::FakeDaemon;
using quelmo::testing::Fault;
using quelmo::testing::Json;
using quelmo::testing::Outcome;

class ExitNodeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    daemon_.WithState([](DaemonState& s) {
      s.status =
          quelmo::testing::OfficeStatus(lib::Time::Now(), "Running", true, ExitNodeCase::kOnline);
      // A member this client does not know, from a newer daemon.
      s.prefs = {{"ControlURL", "https://control.ovrel.example"},
                 {"RouteAll", true},
                 {"ExitNodeID", "nHkgw5CNTRL"},
                 {"ExitNodeIP", "100.64.0.5"},
                 {"AdvertiseExitNode", true},
                 {"CorpDNS", true},
                 {"FutureKnob", {{"level", 3}, {"zones", {"a", "b"}}}}};
    });
    ASSERT_FALSE(daemon_.Start(0));
  }

  // Every run goes to the exit-node command with --socket pointing at this daemon, placed before
  // the caller's arguments.
  Outcome Run(std::vector<std::string> args) {
    args.insert(args.begin(), {"exit-node", "--socket=" + daemon_.address()});
    return quelmo::testing::RunCommand(args);
  }

  // Bodies of the set-prefs requests logged since the last Clear, parsed in order.
  std::vector<Json> Sent() {
    std::vector<Json> out;
    for (const auto& r : daemon_.log().ForPath("/localapi/set-prefs")) {
      out.push_back(Json::parse(r.body));
    }
    return out;
  }

  FakeDaemon daemon_;
};

TEST_F(ExitNodeTest, ChangesOnlyTheExitFieldsAndKeepsTheRest) {
  struct Case {
    std::vector<std::string> args;
    Json want;  // the changed members of the record sent (null: absent)
  };
  // Null means the member is absent from the sent record, as cleared fields are. The name cases
  // leave RouteAll unchanged because it is already true in the stored preferences, and
  // --advertise=false keeps RouteAll true since no exit is chosen.
  const Case cases[] = {
      {{"OFF"}, {{"RouteAll", nullptr}, {"ExitNodeID", nullptr}, {"ExitNodeIP", nullptr}}},
      {{" none "}, {{"RouteAll", nullptr}, {"ExitNodeID", nullptr}, {"ExitNodeIP", nullptr}}},
      {{""}, {{"RouteAll", nullptr}, {"ExitNodeID", nullptr}, {"ExitNodeIP", nullptr}}},
      {{"--advertise=false"}, {{"RouteAll", true}, {"AdvertiseExitNode", nullptr}}},
      {{"--advertise=true", "none"},
       {{"RouteAll", nullptr},
        {"ExitNodeID", nullptr},
        {"ExitNodeIP", nullptr},
        {"AdvertiseExitNode", true}}},
      {{"build-runner"},
       {{"RouteAll", true}, {"ExitNodeID", "nBuild6CNTRL"}, {"ExitNodeIP", "100.64.0.6"}}},
      {{"BUILD-RUNNER.ovrel.example."},
       {{"ExitNodeID", "nBuild6CNTRL"}, {"ExitNodeIP", "100.64.0.6"}}},
      {{"::ffff:100.64.0.9"},
       {{"RouteAll", true}, {"ExitNodeID", nullptr}, {"ExitNodeIP", "100.64.0.9"}}},
  };
  for (const Case& c : cases) {
    daemon_.log().Clear();
    // The stored preferences are captured per case and restored at the end, so each case starts
    // from the same record.
    const Json before = daemon_.WithState([](DaemonState& s) { return s.prefs; });
    Outcome o = Run(c.args);
    EXPECT_EQ(o.status, 0) << c.args[0] << ": " << o.err;
    std::vector<Json> sent = Sent();
    ASSERT_EQ(sent.size(), 1u) << c.args[0];
    Json want = before;
    // Applies the case's changes to the stored record: null erases a member, anything else
    // overrides it, so FutureKnob must come back unchanged.
    for (auto it = c.want.begin(); it != c.want.end(); ++it) {
      if (it.value().is_null()) {
        want.erase(it.key());
      } else {
        want[it.key()] = it.value();
      }
    }
    // The sent record also carries ControlKey, which the seeded preferences lack, so the
    // expectation gains it too.
    want["ControlKey"] = "controlkey:" + std::string(64, '0');
    EXPECT_EQ(sent[0], want) << c.args[0];
    daemon_.WithState([&](DaemonState& s) { s.prefs = before; });
  }
}

// With no arguments and no --advertise the command only lists, in text and in JSON, and never
// calls set-prefs.
TEST_F(ExitNodeTest, ListsWithoutSending) {
  Outcome o = Run({});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_TRUE(Sent().empty());
  EXPECT_EQ(o.out,
            "出口上网 · hk-gateway\n"
            "build-runner\t100.64.0.6\tnBuild6CNTRL\t在线\n"
            "hk-gateway\t100.64.0.5\tnHkgw5CNTRL\t在线\n");

  Outcome json = Run({"--json"});
  ASSERT_EQ(json.status, 0) << json.err;
  Json snap = Json::parse(json.out);
  ASSERT_EQ(snap["ExitNodes"].size(), 2u);
  EXPECT_EQ(snap["ExitNodes"][1]["ID"], "nHkgw5CNTRL");
  EXPECT_EQ(snap["Traffic"], "出口上网 · hk-gateway");
  EXPECT_TRUE(Sent().empty());
}

// Removing ExitNodeOption from every peer leaves no approved exits, so the hint replaces the rows,
// while the advertise line shows the approval state.
TEST_F(ExitNodeTest, OfferApprovalAndNoExits) {
  daemon_.WithState([](DaemonState& s) {
    s.status["AdvertiseExitNode"] = true;
    s.status["ExitNodeApproved"] = true;
    for (auto& [key, peer] : s.status["Peer"].items()) peer.erase("ExitNodeOption");
  });
  Outcome o = Run({});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out,
            "出口上网 · hk-gateway\n提供本机作为出口：管理员已批准\n"
            "暂无已批准的出口设备。先在出口设备开启提供出口，再到管理员页面批准。\n");

  // With approval withdrawn, the same line reports the wait.
  daemon_.WithState([](DaemonState& s) { s.status["ExitNodeApproved"] = false; });
  EXPECT_NE(Run({}).out.find("\n提供本机作为出口：等待管理员批准\n"), std::string::npos);
}

TEST_F(ExitNodeTest, RefusalsSendNothing) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
    size_t requests;  // how many reached the daemon
  };
  // Two arguments fail in argument checking before any request; unknown or non-exit peers cost two
  // requests, the preferences read and the status lookup, and never reach set-prefs.
  const Case cases[] = {
      {{"a", "b"}, "quelmo: select one exit node, or none for ordinary Internet\n", 0},
      {{"nas"},
       "quelmo: peer \"nas\" does not offer to be an exit node: it advertises no default route, "
       "or an administrator has not approved it\n",
       2},
      {{"nowhere"},
       "quelmo: no peer named \"nowhere\" in this ovrelnet; run `quelmo status` to list the "
       "peers, or pass an address\n",
       2},
  };
  for (const Case& c : cases) {
    daemon_.log().Clear();
    Outcome o = Run(c.args);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, c.err);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(daemon_.log().All().size(), c.requests) << c.args[0];
  }
}

TEST_F(ExitNodeTest, DaemonRefusalsEndTheCommand) {
  // Although the fault's status is 200, the command fails and prints the daemon's message.
  daemon_.SetFault("/localapi/set-prefs", Fault::AckError(200, "prefs are locked by policy"));
  Outcome o = Run({"none"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "quelmo: prefs are locked by policy\n");
  // A set-prefs failure ends the run before the status request that would follow a successful
  // write.
  EXPECT_TRUE(daemon_.log().ForPath("/localapi/status").empty());

  // A preferences answer of the wrong shape changes nothing.
  daemon_.ClearFaults();
  // A string where RouteAll wants a bool makes decoding the preferences fail, so no set-prefs is
  // sent.
  daemon_.WithState([](DaemonState& s) { s.prefs["RouteAll"] = "yes"; });
  daemon_.log().Clear();
  o = Run({"none"});
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.err.find("quelmod: decoding /localapi/prefs response: RouteAll: "), std::string::npos)
      << o.err;
  EXPECT_TRUE(Sent().empty());
}

class ProxyTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(daemon_.Start(0)); }

  // Each run installs its own info answer before running `proxy` against this daemon.
  Outcome Run(Json info, std::vector<std::string> args) {
    daemon_.WithState([&](DaemonState& s) { s.info = info; });
    args.insert(args.begin(), {"proxy", "--socket=" + daemon_.address()});
    return quelmo::testing::RunCommand(args);
  }

  FakeDaemon daemon_;
};

// Each case checks that stdout holds the output even when the run fails, since RunProxy prints
// before it checks.
TEST_F(ProxyTest, AddressesAndFailuresAfterTheOutput) {
  const Json tun = {{"Version", "1"}, {"TUN", true}};
  const Json userspace = {{"Version", "1"}};
  const Json proxied = {{"Version", "1"}, {"ProxyAddrs", {"127.0.0.1:1080", "[::1]:1080"}}};
  const std::string note =
      "Only programs configured to use this SOCKS5 proxy reach the ovrelnet; there is no TUN "
      "device to route them.\n";
  const std::string listed = "SOCKS5 proxy: 127.0.0.1:1080\nSOCKS5 proxy: [::1]:1080\n";
  const std::string tun_err =
      "quelmo: this node is using a TUN device, so the operating system already reaches the "
      "ovrelnet and no proxy is needed\n";
  struct Case {
    Json info;
    std::vector<std::string> args;
    int code;
    std::string out, err;
  };
  // --addr on a TUN node still fails with the TUN message, since the missing-proxy check comes
  // before the address check; the JSON cases show Addrs omitted when empty.
  const Case cases[] = {
      {tun, {}, 1, "no userspace proxy is running\n", tun_err},
      {tun, {"--json"}, 1, "{\n  \"TUN\": true\n}\n", tun_err},
      {tun, {"--addr=127.0.0.1:1080"}, 1, "no userspace proxy is running\n", tun_err},
      {userspace,
       {},
       1,
       "no userspace proxy is running\n",
       "quelmo: no userspace proxy is running: it exists only in userspace mode, so start "
       "quelmod with a userspace data plane and a proxy address\n"},
      {proxied, {}, 0, listed + note, ""},
      {proxied, {"--addr=[::1]:1080"}, 0, listed + note, ""},
      {proxied,
       {"--addr=127.0.0.1:01080"},
       1,
       listed,
       "quelmo: the proxy is not listening on 127.0.0.1:01080 (it is on 127.0.0.1:1080, "
       "[::1]:1080); restart quelmod with the address you want, or use one of the printed "
       "addresses\n"},
      {proxied,
       {"--json", "--addr=127.0.0.1:1080"},
       0,
       "{\n  \"Addrs\": [\n    \"127.0.0.1:1080\",\n    \"[::1]:1080\"\n  ],\n  \"TUN\": "
       "false\n}\n",
       ""},
      {proxied, {"extra", "more"}, 1, "", "quelmo: proxy takes no arguments, got \"extra\"\n"},
  };
  for (const Case& c : cases) {
    Outcome o = Run(c.info, c.args);
    // Cases are labeled by the info JSON and the first argument for failure messages.
    const std::string name = c.info.dump() + (c.args.empty() ? "" : " " + c.args[0]);
    EXPECT_EQ(o.status, c.code) << name;
    EXPECT_EQ(o.out, c.out) << name;
    EXPECT_EQ(o.err, c.err) << name;
  }
}

}  // namespace
}  // namespace quelmo::cli
