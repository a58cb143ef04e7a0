/*
 * Tests AdoptAccount and NodeKeyForAccount, mostly through the up command of UpFixture and the
 * fixture's daemon and control servers. Each test asserts on the request bodies sent to the
 * daemon, on the control requests logged, on the stored session and on the printed output.
 * TearDown then collects every credential the control server issued or saw and checks that none of
 * them was printed.
 */
#include "cli/credentials.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "buildinfo.h"
#include "cli/up_test_fixture.h"

namespace quelmo::cli {
namespace {

using testing::ControlFault;
using ::testing::ElementsAre;
using testing::Fault;
using ::testing::HasSubstr;
using ::testing::Not;

// A control key in the expected form that differs from the server's key, used to trigger the
// pinning refusals.
const std::string kOther = "controlkey:" + std::string(64, 'a');

// Every run of these tests is checked afterwards: no credential the stand-in
// server issued or was shown may appear in anything printed.
class CredentialsTest : public UpFixture {
 protected:
  // The secrets are collected after the test from the control server's state, so keys minted
  // during the test are covered. extra_secrets_ adds values that were never issued there, such as
  // a stored token or a canary.
  void TearDown() override {
    std::vector<std::string> secrets = {kAlicePassword};
    secrets.insert(secrets.end(), extra_secrets_.begin(), extra_secrets_.end());
    for (const auto& k : control_.state().node_keys()) secrets.push_back(k.value);
    for (const auto& s : control_.state().sessions()) secrets.push_back(s.token);
    for (const auto& d : control_.state().devices()) {
      secrets.push_back(d.secret);
      if (!d.auth_key.empty()) secrets.push_back(d.auth_key);
    }
    for (const std::string& secret : secrets) {
      EXPECT_THAT(outputs_, Not(HasSubstr(secret))) << "a credential was printed";
    }
    UpFixture::TearDown();
  }

  // A credential an operator would hand out, minted outside the client.
  std::string OperatorKey() {
    // The key is minted by calling the control state directly rather than over HTTP, so
    // control_.log() stays empty, which AuthKeyIsSentAsGiven relies on.
    testing::Reply login =
        control_.state().Login({{"username", "alice"}, {"password", kAlicePassword}});
    testing::Reply key = control_.state().CreateNodeKey(login.body["token"], Json::object());
    return key.body["Value"].get<std::string>();
  }

  // Returns the Config of the last body sent to the daemon's up endpoint.
  Json LastConfig() { return UpBodies().back()["Config"]; }

  std::vector<std::string> extra_secrets_;
};

// Each refusal comes before the session is read, so neither the daemon nor the control server gets
// a request.
TEST_F(CredentialsTest, ConflictingWaysToJoinAreRefused) {
  struct Case {
    Args args;
    std::string want;
  } cases[] = {
      {{"--auth-key=qnk-x", "--username=alice"},
       "--auth-key and --username name two different ways to join: pick one"},
      {{"--auth-key=qnk-x", "--register"},
       "--auth-key and --username name two different ways to join: pick one"},
      {{"--register"}, "--register needs --username to name the account"},
  };
  for (const Case& c : cases) {
    Outcome o = Up(c.args);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "quelmo: " + c.want + "\n");
  }
  EXPECT_TRUE(UpBodies().empty());
  EXPECT_TRUE(control_.log().All().empty());
}

// The corrupt session is read before the auth key is looked at, so the command stops and sends
// nothing to the daemon.
TEST_F(CredentialsTest, UnreadableSessionEndsUpEvenWithAnAuthKey) {
  ASSERT_TRUE(state::EnsureOwnerOnlyDir(dir_).ok());
  std::ofstream(state::SessionPath(dir_)) << "{not json";
  Outcome o = Up({"--auth-key=qnk-operator"});
  EXPECT_EQ(o.status, 1);
  EXPECT_THAT(o.err, HasSubstr("session.json is corrupt"));
  EXPECT_TRUE(UpBodies().empty());
}

// An auth key goes to the daemon unchanged. The config holds nothing else, and the control server
// is never contacted.
TEST_F(CredentialsTest, AuthKeyIsSentAsGiven) {
  SetDaemon(Fresh());
  const std::string key = OperatorKey();
  Outcome o = Up({"--auth-key=" + key});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(LastConfig(), Json({{"AuthKey", key}}));
  EXPECT_THAT(o.out, ::testing::StartsWith("quelmo: node is Running\n  node:      laptop\n"));
  EXPECT_TRUE(control_.log().All().empty());
}

// The username path logs in, then mints a key. The key is sent to the daemon and cached in the
// session under the hostname.
TEST_F(CredentialsTest, UsernameLogsInAndMintsANodeKey) {
  SetDaemon(Fresh());
  Outcome o =
      Up({"--username=alice", std::string("--password=") + kAlicePassword, "--hostname=build-01"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_THAT(ControlPaths(), ElementsAre("POST /api/login", "POST /api/node-keys"));
  const std::string minted = control_.state().node_keys().back().value;
  EXPECT_EQ(LastConfig()["AuthKey"], minted);
  EXPECT_EQ(StoredSession().NodeKeys["build-01"].Value, minted);
  EXPECT_EQ(o.out,
            "quelmo: node is Running\n"
            "  account:   alice\n"
            "  node:      build-01\n"
            "  addresses: 100.64.0.1\n"
            "  ridavize:  ovrel.example\n");
}

// In JSON mode the replacement note goes to standard error, so standard output holds only the
// JSON.
TEST_F(CredentialsTest, UsernameReplacesAStoredSession) {
  LogIn();
  Outcome o = Up({"--username=alice", std::string("--password=") + kAlicePassword, "--json"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_THAT(o.err, HasSubstr("quelmo: logging in to the account on the command line; the "
                               "previously stored session is replaced\n"));
  EXPECT_THAT(o.out, Not(HasSubstr("logging in")));
}

// A fresh daemon needs a login, so the cached key is passed over and a new one is minted. The
// hostname flag's spaces are trimmed before it is used as the cache name and the key's
// description.
TEST_F(CredentialsTest, StoredSessionMintsAFreshKeyForANodeThatNeedsLogin) {
  state::Session session = LogIn();
  session.NodeKeys["build-01"] = {"qnk-cached", lib::Time::FromUnix(1700000000)};
  ASSERT_TRUE(state::StoreSession(dir_, session).ok());
  SetDaemon(Fresh());
  Outcome o = Up({"--hostname= build-01 "});
  ASSERT_EQ(o.status, 0) << o.err;
  const std::string minted = control_.state().node_keys().back().value;
  EXPECT_NE(minted, "qnk-cached");
  EXPECT_EQ(LastConfig()["AuthKey"], minted);
  EXPECT_EQ(StoredSession().NodeKeys["build-01"].Value, minted);
  EXPECT_THAT(o.out, HasSubstr("  account:   alice\n"));
  EXPECT_EQ(control_.state().node_keys().back().description, "build-01");
}

// With a session and a daemon that is already registered, no credential is needed: nothing is
// requested from the control server, and the session file is byte for byte the same.
TEST_F(CredentialsTest, StoredSessionAndARegisteredNodeSendNoCredential) {
  LogIn();
  const std::string before = SessionText();
  Outcome o = Up({"--control-url=" + url_});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(LastConfig(), Json({{"ControlURL", url_}}));
  EXPECT_THAT(o.out, HasSubstr("  account:   alice\n"));
  EXPECT_TRUE(control_.log().All().empty());
  EXPECT_EQ(SessionText(), before);
}

// With the node needing no login, no token and a key to pin, the server is asked once. Its answer
// of "not required" leaves the config with only the key.
TEST_F(CredentialsTest, ServerThatNeedsNoCredentialGetsNone) {
  testing::ControlSettings settings = control_.state().settings();
  settings.node_auth_required = false;
  control_.state().set_settings(settings);
  SetDaemon(Fresh());
  Outcome o = Up({"--control-key=" + server_key_});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_THAT(ControlPaths(), ElementsAre("GET /api/server-info"));
  EXPECT_EQ(LastConfig(), Json({{"ControlKey", server_key_}}));
}

// Both cases go through browser approval. One trusts the published key, the other passes the key
// and gets a 500 from server-info, which the needs-login check treats as needing a credential.
TEST_F(CredentialsTest, NoSessionAndANodeThatNeedsLoginIsApprovedInABrowser) {
  struct Case {
    Args args;
    std::optional<ControlFault> server_info;
    std::string pinning;  // the lines --trust-server-info prints
  } cases[] = {
      {{"--trust-server-info"},
       std::nullopt,
       "quelmo: pinning the control key --trust-server-info returned from " + url_ + ":\n  " +
           server_key_ +
           "\n  check it against the key quelmo-control printed when it started; every later "
           "connection to a server with a different key is refused.\n"},
      // A server that cannot say whether it needs one gets one.
      {{"--control-key=" + server_key_}, ControlFault::Answer(500, "{}"), ""},
  };
  // Faults are cleared so the previous case's server-info answer doesn't carry over. The approver
  // thread approves the device while the up command polls.
  for (const Case& c : cases) {
    SetDaemon(Fresh());
    control_.ClearFaults();
    if (c.server_info) control_.SetFault("/api/server-info", *c.server_info);
    std::thread approver = ApproveNextDevice();
    Outcome o = Up(c.args);
    approver.join();
    ASSERT_EQ(o.status, 0) << o.err;
    const testing::ControlDevice device = control_.state().devices().back();
    EXPECT_EQ(LastConfig(), Json({{"ControlKey", server_key_}, {"AuthKey", device.auth_key}}));
    EXPECT_THAT(o.out, ::testing::StartsWith(
                           c.pinning +
                           "quelmo: this machine is not logged in. Approve it in a browser:\n\n  " +
                           url_ + "/device?code=" + device.code + "\n\n"));
    EXPECT_THAT(o.out, HasSubstr("    machine key  mkey:" + std::string(64, 'e') + "\n"));
    EXPECT_THAT(o.out, HasSubstr("\nquelmo: approved; the daemon is registering this machine "
                                 "now\nquelmo: node is Running\n  account:   alice\n"));
  }
}

// A stopped node counts as not running, so a key to pin makes the server get asked, and approval
// follows. In JSON mode every note goes to standard error.
TEST_F(CredentialsTest, StoppedNodeWithAKeyToPinIsApprovedInABrowser) {
  daemon_.WithState([](DaemonState& s) { s.status["BackendState"] = "Stopped"; });
  std::thread approver = ApproveNextDevice();
  Outcome o = Up({"--control-key=" + server_key_, "--json"});
  approver.join();
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(LastConfig()["AuthKey"], control_.state().devices().back().auth_key);
  // Everything but the final status went to standard error.
  EXPECT_THAT(o.err, HasSubstr("quelmo: approved; the daemon is registering this machine now\n"));
  EXPECT_THAT(o.out, ::testing::StartsWith("{\n  \"BackendState\": \"Running\""));
}

// A running node with no session skips the server query, so the control log stays empty.
TEST_F(CredentialsTest, NoSessionAndARunningNodeSendNoCredential) {
  Outcome o = Up({"--control-key=" + server_key_});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(LastConfig(), Json({{"ControlKey", server_key_}}));
  EXPECT_TRUE(control_.log().All().empty());
}

// Approval fails before any device is created when no key is pinned. server-info is still asked,
// by the needs-login check.
TEST_F(CredentialsTest, BrowserApprovalNeedsAKeyToPin) {
  SetDaemon(Fresh());
  Outcome o = Up();
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err,
            "quelmo: this machine has no coordination server key to pin, so approving it in a "
            "browser would be for nothing: pass --control-key=<the key quelmo-control "
            "printed>, or --trust-server-info to take the key " +
                url_ + " publishes for itself\n");
  EXPECT_THAT(ControlPaths(), ElementsAre("GET /api/server-info"));
  EXPECT_TRUE(UpBodies().empty());

  // A key the daemon reports but that does not parse pins nothing either.
  DaemonState garbled = Fresh();
  // The daemon reports this key but it does not parse, so DaemonPin yields nothing and the same
  // refusal follows.
  garbled.info["ControlKey"] = "controlkey:garbled";
  SetDaemon(garbled);
  o = Up();
  EXPECT_EQ(o.status, 1);
  EXPECT_THAT(o.err, HasSubstr("has no coordination server key to pin"));
  EXPECT_TRUE(control_.state().devices().empty());
}

// For the default server, a key from the flag, from the daemon or from the stored session that
// differs from the official one is refused before anything is sent.
TEST_F(CredentialsTest, DefaultServerRefusesAnyOtherKeyBeforeAnythingIsSent) {
  const std::string default_url = buildinfo::kDefaultControlURL;
  struct Case {
    Args args;
    std::string daemon_url;
    std::string daemon_key;
    std::string remembered;
    std::string want;
  } cases[] = {
      {{"--control-key=" + kOther},
       "",
       "",
       "",
       "the supplied control key differs from Quelmo's bundled official key"},
      {{},
       default_url,
       kOther,
       "",
       "the running daemon is pinned to a different key; stop it before joining "
       "control.quelmo.example"},
      {{}, "", "", kOther, "the stored control key differs from Quelmo's bundled official key"},
  };
  for (const Case& c : cases) {
    DaemonState s = Fresh();
    s.info.erase("ControlURL");
    if (!c.daemon_url.empty()) s.info["ControlURL"] = c.daemon_url;
    if (!c.daemon_key.empty()) s.info["ControlKey"] = c.daemon_key;
    SetDaemon(s);
    (void)state::ForgetSession(dir_);  // a session left over shows in the next case
    if (!c.remembered.empty()) {
      state::Session session;
      session.ControlURL = default_url;
      session.ControlKey = c.remembered;
      session.Token = "qs-stored-token";
      extra_secrets_.push_back(session.Token);
      ASSERT_TRUE(state::StoreSession(dir_, session).ok());
    }
    Outcome o = Up(c.args);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "quelmo: " + c.want + "\n");
  }
  EXPECT_TRUE(UpBodies().empty());
  EXPECT_TRUE(control_.log().All().empty());
}

// AdoptAccount is called directly with empty config and daemon URLs, so the default URL fills in
// and the official key is pinned.
TEST_F(CredentialsTest, DefaultServerPinsTheOfficialKeyAndStartsBrowserApproval) {
  UpOptions opts;
  opts.state_dir = dir_;
  opts.hostname = "build-01";
  opts.default_control_url = url_;
  opts.official_control_key = server_key_;
  // The replaced sleep approves any waiting device while polling, so browser approval finishes
  // without a separate thread.
  opts.clock.sleep = [this](const lib::Context&, lib::Duration) {
    for (const auto& d : control_.state().devices()) {
      // A refused decision leaves the device waiting, and the test fails on that.
      if (d.status == "waiting") (void)control_.state().DecideDevice(d.code, "alice", true);
    }
    return lib::Error();
  };
  ipnserver::Info info;
  info.MachineKey = "mkey:" + std::string(64, 'e');
  lib::StringReader in("");
  lib::StringWriter out;
  lib::StringWriter err;
  Env e(in, out, err);
  auto [adopted, adopt_err] = AdoptAccount(e, lib::Context::Background(), info,
                                           /*needs_login=*/true, /*running=*/false, opts, {});
  outputs_ += out.str() + err.str();
  ASSERT_TRUE(adopt_err.ok()) << adopt_err.message();
  EXPECT_EQ(adopted.request.Config.ControlURL, url_);
  EXPECT_EQ(adopted.request.Config.ControlKey, server_key_);
  EXPECT_EQ(adopted.request.Config.AuthKey, control_.state().devices().back().auth_key);
  EXPECT_EQ(adopted.account, "alice");
}

// With a session holding a token, the key taken by --trust-server-info differs from the stored
// one, so it is saved in the session.
TEST_F(CredentialsTest, TrustedKeyIsRememberedForTheAccount) {
  LogIn();
  daemon_.WithState([](DaemonState& s) { s.info.erase("ControlKey"); });
  Outcome o = Up({"--trust-server-info"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(StoredSession().ControlKey, server_key_);
  EXPECT_EQ(LastConfig()["ControlKey"], server_key_);
  EXPECT_THAT(o.out, ::testing::StartsWith("quelmo: pinning the control key"));
}

// The session belongs to a different server, so it is dropped. No node key is minted; browser
// approval starts instead, and the poll fault ends it.
TEST_F(CredentialsTest, AnotherServersSessionIsNotUsed) {
  state::Session session = LogIn();
  session.ControlURL = "http://127.0.0.1:9";
  ASSERT_TRUE(state::StoreSession(dir_, session).ok());
  SetDaemon(Fresh());
  // Without its session the node goes to browser approval, cut short here.
  control_.SetFault("/api/device/poll", ControlFault::Answer(404, "{}"));
  Outcome o = Up({"--control-url=" + url_, "--control-key=" + server_key_});
  EXPECT_EQ(o.status, 1);
  EXPECT_THAT(o.err, HasSubstr("refused the poll for this device request"));
  EXPECT_THAT(ControlPaths(), Not(::testing::Contains("POST /api/node-keys")));
  EXPECT_EQ(control_.state().devices().size(), 1u);
}

TEST_F(CredentialsTest, CredentialQuotedBackByTheDaemonIsNotPrinted) {
  const std::string key = "qnk-canary-Q7rT2";
  extra_secrets_.push_back(key);
  // The daemon's error quotes the auth key; the printed error must show it only as <redacted>.
  daemon_.SetFault("/localapi/up", Fault::AckError(400, "auth key " + key + " was refused"));
  Outcome o = Up({"--auth-key=" + key});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "quelmo: quelmod: /localapi/up: auth key <redacted> was refused\n");
}

class NodeKeyForAccountTest : public CredentialsTest {
 protected:
  // Error messages are appended to outputs_ so that TearDown also checks them for credentials.
  lib::Result<std::string> Mint(state::Session& record, const std::string& hostname, bool fresh) {
    auto r = NodeKeyForAccount(lib::Context::Background(), record, dir_, hostname, fresh);
    outputs_ += r.err.message();
    return r;
  }
};

// Lookups use the trimmed name, so " build-01" hits the cache without a request. A cached value of
// only spaces is minted anew, fresh mints again, and each result is saved.
TEST_F(NodeKeyForAccountTest, CachedPerNodeNameUnlessFresh) {
  state::Session record = LogIn();
  record.NodeKeys["build-01"] = {"qnk-cached", lib::Time::FromUnix(1700000000)};
  record.NodeKeys["blank"] = {" ", lib::Time::FromUnix(1700000000)};

  auto [cached, err] = Mint(record, " build-01", /*fresh=*/false);
  EXPECT_EQ(cached, "qnk-cached");
  EXPECT_TRUE(control_.log().All().empty());

  auto [minted, mint_err] = Mint(record, "blank", false);
  ASSERT_TRUE(mint_err.ok()) << mint_err.message();
  EXPECT_EQ(minted, control_.state().node_keys().back().value);

  auto [fresh, fresh_err] = Mint(record, "build-01", /*fresh=*/true);
  ASSERT_TRUE(fresh_err.ok()) << fresh_err.message();
  EXPECT_EQ(fresh, control_.state().node_keys().back().value);
  EXPECT_EQ(StoredSession().NodeKeys["build-01"].Value, fresh);
  EXPECT_EQ(StoredSession().NodeKeys["blank"].Value, minted);

  const testing::ControlNodeKey issued = control_.state().node_keys().back();
  EXPECT_EQ(issued.description, "build-01");
  EXPECT_FALSE(issued.reusable);
  EXPECT_FALSE(issued.ephemeral);
  EXPECT_TRUE(issued.preauthorized);
  EXPECT_TRUE(issued.tags.empty());
}

// Every failure leaves the session file as it was, since a key is stored only after it is minted
// and found not blank.
TEST_F(NodeKeyForAccountTest, Failures) {
  state::Session record = LogIn();
  const std::string stored = SessionText();
  struct Case {
    ControlFault answer;
    std::string want;
  } cases[] = {
      {ControlFault::Answer(401, R"({"error":"session expired","mfaRequired":false,"code":""})"),
       "the stored session for " + url_ +
           " is no longer valid (accounts: session expired); run `quelmo login` again"},
      {ControlFault::Answer(500, R"({"error":"disk full","mfaRequired":false,"code":""})"),
       "minting a node key for build-01: accounts: server returned 500: disk full"},
      {ControlFault::Answer(200, R"({"Value":"  "})"),
       "the coordination server returned an empty node key"},
  };
  for (const Case& c : cases) {
    control_.SetFault("/api/node-keys", c.answer);
    auto [key, err] = Mint(record, "build-01", true);
    EXPECT_EQ(err.message(), c.want);
    EXPECT_EQ(SessionText(), stored);
  }
}

}  // namespace
}  // namespace quelmo::cli
