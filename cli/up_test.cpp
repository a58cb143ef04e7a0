/*
 * Drives `up` and `down` end to end through UpFixture against its fake daemon and fake
 * coordination server. Each test checks exit status, stdout, stderr, and the requests the daemon
 * logged. The tests cover local argument checks, which prefs and config members reach the up body,
 * the quick path, exit-node choices, every way the wait can end (a stalled read among them), the
 * credential fallback, daemon faults, JSON output, the summary's optional lines, and `down`. Table
 * tests clear the daemon log between cases, so UpBodies and DaemonPaths see a single run.
 */
#include "cli/up.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "cli/up_test_fixture.h"
#include "lib/json/decode.h"

namespace quelmo::cli {
namespace {

using ::testing::ElementsAre;
using testing::Fault;
using ::testing::HasSubstr;
using testing::UpBehavior;

// Expected plain output for the fixture's default running node. It has no account line because
// that state takes the quick path.
constexpr char kRunningSummary[] =
    "quelmo: node is Running\n"
    "  node:      laptop\n"
    "  addresses: 100.64.0.1\n"
    "  ridavize:  ovrel.example\n";

class UpTest : public UpFixture {};

// Each case must fail with status 1, a "quelmo: " prefix and no stdout. The daemon log is checked
// once, after all cases, to prove that none of them reached the daemon.
TEST_F(UpTest, ArgumentsAreCheckedBeforeTheDaemonIsAsked) {
  struct Case {
    Args args;
    std::string want;
  } cases[] = {
      {{"extra"}, "up takes no arguments, got \"extra\""},
      {{"--tun=TUN"}, "--tun must be auto, tun or userspace, got \"TUN\""},
      {{"--tun="}, "--tun must be auto, tun or userspace, got \"\""},
      {{"--port=65536"}, "--port must be between 1 and 65535, got 65536"},
      {{"--auth-key=\xff\xfe"}, "--auth-key is not valid UTF-8; nothing was sent"},
  };
  for (const Case& c : cases) {
    Outcome o = Up(c.args);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "quelmo: " + c.want + "\n");
    EXPECT_EQ(o.out, "");
  }
  // An empty log means every check ran before any client call.
  EXPECT_TRUE(daemon_.log().All().empty());
}

// The up body's Config should hold only the given flags. `--tun=auto` and `--port=0` are both
// expected to produce an empty object.
TEST_F(UpTest, StartUpValuesAreSentOnlyWhenGiven) {
  struct Case {
    Args args;
    Json config;
  } cases[] = {
      {{}, Json::object()},
      {{"--tun=auto"}, Json::object()},
      {{"--tun=userspace"}, {{"TUNMode", "userspace"}}},
      {{"--tun=tun", "--port=65535"}, {{"TUNMode", "tun"}, {"Port", 65535}}},
      {{"--port=0"}, Json::object()},
  };
  for (const Case& c : cases) {
    // Cleared so that UpBodies holds exactly this case's body.
    daemon_.log().Clear();
    Outcome o = Up(c.args);
    ASSERT_EQ(o.status, 0) << o.err;
    ASSERT_EQ(UpBodies().size(), 1u);
    EXPECT_EQ(UpBodies()[0]["Config"], c.config) << c.args.size();
  }
}

// The quick path should make exactly these five daemon calls and never touch the control server.
// The body carries WantRunning true and no LoggedOut member.
TEST_F(UpTest, RegisteredNodeTakesTheQuickPath) {
  Outcome o = Up();
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, kRunningSummary);
  EXPECT_EQ(o.err, "");
  EXPECT_THAT(DaemonPaths(),
              ElementsAre("GET /localapi/prefs", "GET /localapi/info", "GET /localapi/status",
                          "POST /localapi/up", "GET /localapi/status"));
  const Json body = UpBodies().at(0);
  EXPECT_EQ(body["Config"], Json::object());
  EXPECT_EQ(body["Prefs"]["WantRunning"], true);
  EXPECT_FALSE(body["Prefs"].contains("LoggedOut"));
  EXPECT_TRUE(control_.log().All().empty());
}

TEST_F(UpTest, OnlyTheFlagsGivenChangeThePreferences) {
  // Every one of these prefs is non-default, so a flag that wrongly reset one would show in the
  // body. LoggedOut true checks that up clears it.
  daemon_.WithState([](DaemonState& s) {
    s.prefs["Hostname"] = "laptop";
    s.prefs["AdvertiseRoutes"] = {"10.0.0.0/8"};
    s.prefs["ShieldsUp"] = true;
    s.prefs["AcceptRoutes"] = true;
    s.prefs["LoggedOut"] = true;
    // Known only to a newer daemon: sent back as it came.
    s.prefs["FutureKnob"] = {{"level", 3}, {"zones", {"a", "b"}}};
  });
  // Snapshot restored before each case, so every case starts from the same prefs.
  const Json before = daemon_.state().prefs;
  struct Case {
    Args args;
    Json changes;
  } cases[] = {
      {{"--accept-routes=false"}, {{"AcceptRoutes", nullptr}}},
      {{"--accept-routes"}, Json::object()},
      {{"--shields-up=false", "--hostname=build-01"},
       {{"ShieldsUp", nullptr}, {"Hostname", "build-01"}}},
      {{"--advertise-routes=192.168.1.7/24, 10.0.0.0/8", "--advertise-exit-node"},
       {{"AdvertiseRoutes", {"10.0.0.0/8", "192.168.1.0/24"}}, {"AdvertiseExitNode", true}}},
  };
  for (const Case& c : cases) {
    daemon_.log().Clear();
    daemon_.WithState([&](DaemonState& s) { s.prefs = before; });
    Outcome o = Up(c.args);
    ASSERT_EQ(o.status, 0) << o.err;
    Json want = before;
    // Expected body: the snapshot with LoggedOut removed and WantRunning set, patched with the
    // case's changes. In merge_patch a null deletes a member, so `--accept-routes=false` expects
    // AcceptRoutes gone. `--accept-routes`, already true, expects no change. The routes case
    // expects host bits cleared, the space dropped and the list sorted.
    want.merge_patch({{"LoggedOut", nullptr}, {"WantRunning", true}});
    want.merge_patch(c.changes);
    EXPECT_EQ(UpBodies().at(0)["Prefs"], want) << c.args[0];
  }
}

// HasSubstr is used because the first message is followed by the parser's own detail.
TEST_F(UpTest, InvalidRoutesAreRefusedBeforeAnythingIsSent) {
  struct Case {
    std::string routes;
    std::string want;
  } cases[] = {
      {"10.0.0.0/33", "ipn: invalid route \"10.0.0.0/33\": "},
      {"0.0.0.0/0", "ipn: exit node requested via AdvertiseRoutes; set AdvertiseExitNode instead"},
  };
  for (const Case& c : cases) {
    Outcome o = Up({"--advertise-routes=" + c.routes});
    EXPECT_EQ(o.status, 1);
    EXPECT_THAT(o.err, HasSubstr("quelmo: " + c.want));
  }
  // Neither case may produce an up body.
  EXPECT_TRUE(UpBodies().empty());
}

TEST_F(UpTest, ExitNodeByNameAddressOrNone) {
  // A peer offering itself as an exit node, plus old exit prefs, so that both setting and clearing
  // are visible.
  daemon_.WithState([](DaemonState& s) {
    s.status["Peer"]["nodekey:" + std::string(64, 'c')]["ExitNodeOption"] = true;
    s.prefs["ExitNodeID"] = "nOld";
    s.prefs["RouteAll"] = true;
  });
  const Json desk = {{"ExitNodeID", "nDesk"}, {"ExitNodeIP", "100.64.0.3"}, {"RouteAll", true}};
  // In these cases "NONE" and " off " clear all three members. A bare address sets ExitNodeIP and
  // RouteAll, and an IPv4-mapped IPv6 address is expected to collapse to its IPv4 form. Name, DNS
  // name and lowercase ID forms select desk by ID. desk's own address, given as an address, is
  // kept as an address and not turned into an ID.
  struct Case {
    std::string choice;
    Json want;  // the three exit members, null when absent
  } cases[] = {
      {"NONE", {{"ExitNodeID", nullptr}, {"ExitNodeIP", nullptr}, {"RouteAll", nullptr}}},
      {" off ", {{"ExitNodeID", nullptr}, {"ExitNodeIP", nullptr}, {"RouteAll", nullptr}}},
      {"100.64.0.9", {{"ExitNodeID", nullptr}, {"ExitNodeIP", "100.64.0.9"}, {"RouteAll", true}}},
      {"::ffff:100.64.0.9",
       {{"ExitNodeID", nullptr}, {"ExitNodeIP", "100.64.0.9"}, {"RouteAll", true}}},
      {"DESK.", desk},
      {"desk.ovrel.example.", desk},
      {"ndesk", desk},
      {"100.64.0.3", {{"ExitNodeID", nullptr}, {"ExitNodeIP", "100.64.0.3"}, {"RouteAll", true}}},
  };
  for (const Case& c : cases) {
    daemon_.log().Clear();
    Outcome o = Up({"--exit-node=" + c.choice});
    ASSERT_EQ(o.status, 0) << c.choice << ": " << o.err;
    const Json prefs = UpBodies().at(0)["Prefs"];
    for (const char* member : {"ExitNodeID", "ExitNodeIP", "RouteAll"}) {
      // An absent member is compared as a null Json, matching the null entries in the table.
      EXPECT_EQ(prefs.contains(member) ? prefs[member] : Json(), c.want[member])
          << c.choice << " " << member;
    }
  }
}

// Both refusals must come before any up body: one peer offers no exit route, the other name
// matches no peer.
TEST_F(UpTest, ExitNodeThatCannotBeUsed) {
  struct Case {
    std::string choice;
    std::string want;
  } cases[] = {
      {"Phone",
       "peer \"Phone\" does not offer to be an exit node: it advertises no default "
       "route, or an administrator has not approved it"},
      {"gateway",
       "no peer named \"gateway\" in this ovrelnet; run `quelmo status` to list the "
       "peers, or pass an address"},
  };
  for (const Case& c : cases) {
    Outcome o = Up({"--exit-node=" + c.choice});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "quelmo: " + c.want + "\n");
  }
  EXPECT_TRUE(UpBodies().empty());
}

// status_reads counts the read before the up together with the reads after it. A value of 2 proves
// that a zero timeout still reads once after the up, and that machine-auth ends the wait on its
// first read.
TEST_F(UpTest, WaitEndsWithWhatTheNodeReports) {
  struct Case {
    UpBehavior up;
    std::vector<std::string> health;
    std::string timeout;
    std::string want;
    size_t status_reads;  // before and after the up; 0: not counted
  } cases[] = {
      {{UpBehavior::Outcome::kStayStarting},
       {},
       "300ms",
       "the node did not reach Running within 300ms (it is Starting)",
       0},
      {{UpBehavior::Outcome::kStayStarting},
       {"no route to relay", "DNS off"},
       "200ms",
       "the node did not reach Running within 200ms (it is Starting); health: no route to "
       "relay; DNS off",
       0},
      // A timeout of zero still reads the status once after the up.
      {{UpBehavior::Outcome::kStayStopped},
       {},
       "0s",
       "the node did not reach Running within 0s (it is Stopped); the daemon accepted the "
       "request but left the node stopped, so it never started: check the quelmod log",
       2},
      {{UpBehavior::Outcome::kStayStopped},
       {"tun device busy"},
       "0s",
       "the node did not reach Running within 0s (it is Stopped); health: tun device busy",
       2},
      {{UpBehavior::Outcome::kNeedsMachineAuth},
       {},
       "30s",
       "this machine is waiting for an administrator to approve it in the coordination "
       "server's admin page",
       2},
  };
  for (const Case& c : cases) {
    // Each case sets the daemon's up behaviour and the health the status will carry.
    daemon_.WithState([&](DaemonState& s) {
      s.up = c.up;
      s.status["Health"] = c.health;
    });
    daemon_.log().Clear();
    Outcome o = Up({"--timeout=" + c.timeout});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "quelmo: " + c.want + "\n");
    EXPECT_EQ(o.out, "");
    if (c.status_reads > 0) {
      EXPECT_EQ(daemon_.log().ForPath("/localapi/status").size(), c.status_reads) << c.want;
    }
  }
}

// The daemon answers the status read after the up and then stalls: the wait
// still ends at --timeout with what the node last reported.
TEST_F(UpTest, StalledStatusReadEndsAtTheTimeout) {
  daemon_.WithState([](DaemonState& s) { s.up = {UpBehavior::Outcome::kStayStarting}; });
  std::atomic<bool> done{false};
  std::thread staller([&] {
    while (!done && daemon_.log().ForPath("/localapi/status").size() < 2) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    daemon_.SetFault("/localapi/status", Fault::Hang());
  });
  const auto start = std::chrono::steady_clock::now();
  Outcome o = Up({"--timeout=700ms"});
  const auto took = std::chrono::steady_clock::now() - start;
  // Set before join, so the thread stops even if Up returned before two reads were logged.
  done = true;
  staller.join();
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "quelmo: the node did not reach Running within 700ms (it is Starting)\n");
  EXPECT_LT(took, std::chrono::seconds(3));
}

// One status read before the up, two Starting reads and a Running read make four.
TEST_F(UpTest, StartingNodeIsWaitedForUntilRunning) {
  daemon_.WithState([](DaemonState& s) { s.up.starting_reads = 2; });
  Outcome o = Up({"--timeout=5s"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, kRunningSummary);
  EXPECT_EQ(daemon_.log().ForPath("/localapi/status").size(), 4u);
}

// The first up ends needing login, so the stored session mints a key and a second up carries it.
// The key is recorded under the new hostname and never appears in any output.
TEST_F(UpTest, NodeThatLostItsRegistrationIsGivenACredential) {
  const state::Session session = LogIn();
  daemon_.WithState([](DaemonState& s) { s.up.drop_registration = true; });
  Outcome o = Up({"--hostname=build-01"});
  ASSERT_EQ(o.status, 0) << o.err;
  const std::vector<Json> bodies = UpBodies();
  ASSERT_EQ(bodies.size(), 2u);
  EXPECT_FALSE(bodies[0]["Config"].contains("AuthKey"));
  const std::string minted = control_.state().node_keys().back().value;
  EXPECT_EQ(bodies[1]["Config"]["AuthKey"], minted);
  EXPECT_EQ(StoredSession().NodeKeys["build-01"].Value, minted);
  // The quick path names no account.
  EXPECT_THAT(o.out, ::testing::StartsWith("quelmo: node is Running\n  node:      build-01\n"));
  EXPECT_THAT(o.out + o.err, ::testing::Not(HasSubstr(minted)));
}

// `--auth-key` skips the quick path, so a refused key ends at the first wait, with no second
// adoption. The daemon's health records the refusal.
TEST_F(UpTest, RefusedCredentialLeavesTheNodeNeedingLogin) {
  SetDaemon(Fresh());
  Outcome o = Up({"--auth-key=qnk-made-up-for-the-test"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err,
            "quelmo: this node needs to log in before it can run: run `quelmo login`, or pass "
            "--auth-key if the coordination server requires one\n");
  EXPECT_EQ(daemon_.state().status["Health"],
            Json::array({"registration refused: invalid node key"}));
}

// A fault on any of the three reads ends the command with no up body. An up refusal ends it too,
// even with HTTP status 200.
TEST_F(UpTest, DaemonFailuresEndTheCommand) {
  for (const char* path : {"/localapi/prefs", "/localapi/info", "/localapi/status"}) {
    daemon_.ClearFaults();
    daemon_.SetFault(path, Fault::AckError(500, "state store unreadable"));
    Outcome o = Up();
    EXPECT_EQ(o.status, 1) << path;
    EXPECT_THAT(o.err, HasSubstr("state store unreadable")) << path;
  }
  EXPECT_TRUE(UpBodies().empty());
  daemon_.ClearFaults();
  daemon_.SetFault("/localapi/up", Fault::AckError(200, "preferences rejected"));
  Outcome o = Up();
  EXPECT_EQ(o.status, 1);
  EXPECT_THAT(o.err, HasSubstr("preferences rejected"));
}

// The output must be exactly the status marshalled with HTML escaping and two-space indent, plus a
// newline.
TEST_F(UpTest, JSONPrintsOnlyTheFinalStatus) {
  Outcome o = Up({"--json"});
  ASSERT_EQ(o.status, 0) << o.err;
  ipn::Status st;
  ASSERT_TRUE(lib::json::Unmarshal(o.out, st).ok()) << o.out;
  EXPECT_EQ(st.BackendState.str(), "Running");
  EXPECT_EQ(o.out, lib::json::Marshal(st, {.escape_html = true, .indent = "  "}) + "\n");
}

// PrintNodeSummary is called directly with a string-backed Env. "-" is the expected address text
// when there are no addresses. The last case expects control characters and a newline from the
// daemon to be written as escapes.
TEST(PrintNodeSummary, OptionalLines) {
  const std::string tail = "  addresses: -\n";
  struct Case {
    std::string status;
    std::string want;
  } cases[] = {
      {R"({"BackendState":"Running"})", "  node:      (unknown)\n" + tail},
      {R"({"BackendState":"Running","Self":{"Name":""}})", "  node:      (unnamed)\n" + tail},
      {R"({"BackendState":"Running","Self":{"Name":"nas.lan."},"OvrelIPs":["100.64.0.4"],
          "CurrentOvrelnet":{"Name":"home"},"RidavIZESuffix":"home.example",
          "Health":["no relay","DNS off"]})",
       "  node:      nas\n"
       "  addresses: 100.64.0.4\n"
       "  ovrelnet:   home\n"
       "  ridavize:  home.example\n"
       "  health:    no relay\n"
       "  health:    DNS off\n"},
      {R"({"BackendState":"Running","Self":{"Name":"nas"},"CurrentOvrelnet":{"Name":""}})",
       "  node:      nas\n" + tail},
      // Texts from the daemon cannot forge lines or reach the terminal as controls.
      {R"({"BackendState":"Running","Self":{"Name":"x\u001b]0;t\u0007"},
          "Health":["a\nquelmo: node is Running"]})",
       "  node:      x\\x1b]0;t\\a\n" + tail + "  health:    a\\nquelmo: node is Running\n"},
  };
  for (const Case& c : cases) {
    ipn::Status st;
    ASSERT_TRUE(lib::json::Unmarshal(c.status, st).ok()) << c.status;
    lib::StringReader in("");
    lib::StringWriter out;
    lib::StringWriter err;
    Env e(in, out, err);
    PrintNodeSummary(e, st);
    EXPECT_EQ(out.str(), c.want) << c.status;
  }
}

class DownTest : public UpFixture {
 protected:
  // Appends extra arguments after the socket flag that points at the fake daemon.
  Outcome Down(Args extra = {}) {
    Args args = {"down", "--socket=" + daemon_.address()};
    args.insert(args.end(), extra.begin(), extra.end());
    return Run(args);
  }
};

// A port above 65535, a signed port and port 0 are all refused as invalid, and no request reaches
// the daemon.
TEST_F(DownTest, SocketPortOutOfRangeReachesNoOtherPort) {
  // 65536 more than the daemon's port would wrap around onto it.
  for (const std::string& port : {std::to_string(daemon_.port() + 65536),
                                  "+" + std::to_string(daemon_.port()), std::string("0")}) {
    const std::string address = "127.0.0.1:" + port;
    Outcome o = Run({"down", "--socket=" + address});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "quelmo: address " + address + ": invalid port\n");
  }
  EXPECT_TRUE(daemon_.log().All().empty());
}

// The second down, with --json, must still show Self, which shows that down keeps the
// registration.
TEST_F(DownTest, StopsTheTunnelAndReportsTheState) {
  Outcome o = Down();
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, "quelmo: node is Stopped (still registered)\n");
  EXPECT_THAT(DaemonPaths(), ElementsAre("POST /localapi/down", "GET /localapi/status"));
  EXPECT_EQ(daemon_.state().info["HasSavedRegistration"], true);

  o = Down({"--json"});
  EXPECT_EQ(o.status, 0);
  ipn::Status st;
  ASSERT_TRUE(lib::json::Unmarshal(o.out, st).ok()) << o.out;
  EXPECT_EQ(st.BackendState.str(), "Stopped");
  EXPECT_TRUE(st.Self.has_value());
}

// An extra argument is refused before the daemon is asked. A failed down must not be followed by a
// status read.
TEST_F(DownTest, Failures) {
  Outcome o = Down({"now"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "quelmo: down takes no arguments, got \"now\"\n");
  EXPECT_TRUE(daemon_.log().All().empty());

  daemon_.SetFault("/localapi/down", Fault::AckError(500, "cannot stop"));
  o = Down();
  EXPECT_EQ(o.status, 1);
  EXPECT_THAT(o.err, HasSubstr("cannot stop"));
  EXPECT_TRUE(daemon_.log().ForPath("/localapi/status").empty());
}

}  // namespace
}  // namespace quelmo::cli
