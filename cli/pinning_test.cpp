/*
 * Tests ResolveControlKey directly, with a built daemon Info and session record, and captures both
 * output streams in string writers. The cases cover the default server, where only the official
 * key is allowed. They also cover other servers, where the flag, a daemon pin and a remembered key
 * take precedence in that order. Finally they cover --trust-server-info, which asks the fake
 * control server only when there is no pin. The control log shows whether the server was
 * contacted.
 */
#include "cli/pinning.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "buildinfo.h"
#include "cli/up_test_fixture.h"

namespace quelmo::cli {
namespace {

using testing::ControlFault;

const std::string kOfficial = buildinfo::kOfficialControlKey;
// kOther and kDaemons differ only in their fill letter, so the cut keys in the note tell them
// apart.
const std::string kOther = "controlkey:" + std::string(64, 'a');
const std::string kDaemons = "controlkey:" + std::string(64, 'b');
// An all-zero key is one that DaemonPin treats as no pin.
const std::string kZero = "controlkey:" + std::string(64, '0');

class ResolveControlKeyTest : public UpFixture {
 protected:
  struct Result {
    std::string key;
    std::string err;
    std::string out;
    std::string err_out;
  };
  // Returns the key, the error message (empty when there is none), and what was written to each
  // stream.
  Result Resolve(const std::string& url, const std::string& daemon_key,
                 const std::string& remembered, UpOptions opts) {
    ipnserver::Info info;
    info.ControlKey = daemon_key;
    state::Session record;
    record.ControlKey = remembered;
    lib::StringReader in("");
    lib::StringWriter out;
    lib::StringWriter err;
    Env e(in, out, err);
    auto [key, key_err] = ResolveControlKey(e, lib::Context::Background(), info, record, url, opts);
    return {key, key_err.message(), out.str(), err.str()};
  }
  static UpOptions Options(std::string control_key = "", bool trust = false, bool json = false) {
    UpOptions opts;
    opts.control_key = std::move(control_key);
    opts.trust_server_info = trust;
    opts.json = json;
    return opts;
  }
};

TEST_F(ResolveControlKeyTest, DefaultServerAcceptsOnlyTheOfficialKey) {
  const std::string url = buildinfo::kDefaultControlURL;
  struct Case {
    std::string flag;
    std::string daemon;
    std::string remembered;
    std::string want_key;
    std::string want_err;
  } cases[] = {
      {"", "", "", kOfficial, ""},
      {"", kOfficial, "", "", ""},
      {"", " " + kOfficial + "\n", kOfficial, "", ""},
      {kOfficial, "", kOfficial, kOfficial, ""},
      {kOther, kOfficial, "", "",
       "the supplied control key differs from Quelmo's bundled official key"},
      {"", "", kOther, "", "the stored control key differs from Quelmo's bundled official key"},
      {"", kDaemons, "", "",
       "the running daemon is pinned to a different key; stop it before joining "
       "control.quelmo.example"},
      {"", kZero, "", "",
       "the running daemon is pinned to a different key; stop it before joining "
       "control.quelmo.example"},
  };
  // With no keys at all, the official key is sent. A daemon already on the official key, even
  // padded with whitespace, gets nothing sent. A flag equal to the official key is sent. A
  // different flag, stored key or daemon key is an error. An all-zero daemon key also counts as
  // different, because this path does not parse it.
  for (const Case& c : cases) {
    Result r = Resolve(url, c.daemon, c.remembered, Options(c.flag));
    EXPECT_EQ(r.key, c.want_key) << c.flag << "|" << c.daemon << "|" << c.remembered;
    EXPECT_EQ(r.err, c.want_err) << c.flag << "|" << c.daemon << "|" << c.remembered;
    // No case on the default server writes any output.
    EXPECT_EQ(r.out + r.err_out, "");
  }
}

TEST_F(ResolveControlKeyTest, OtherServerKeepsAnExistingPin) {
  // CutKey keeps 20 characters, which is controlkey: plus nine fill letters, then adds an
  // ellipsis.
  const std::string note =
      "quelmo: note: this daemon is pinned to controlkey:bbbbbbbbb..., not the "
      "controlkey:aaaaaaaaa... remembered for this account; keeping the daemon's pin\n";
  struct Case {
    std::string flag;
    std::string daemon;
    std::string remembered;
    std::string want_key;
    std::string want_out;
  } cases[] = {
      // The flag wins, as typed, whatever the daemon holds.
      {" " + kOther, kDaemons, kDaemons, " " + kOther, ""},
      {"", kDaemons, kOther, "", note},
      {"", kDaemons, kDaemons, "", ""},
      // A pin that does not parse, or is all zeros, is no pin.
      {"", "controlkey:nonsense", kOther, kOther, ""},
      {"", kZero, kOther, kOther, ""},
      {"", "", kOther, kOther, ""},
      {"", "", "", "", ""},
  };
  for (const Case& c : cases) {
    Result r = Resolve(url_, c.daemon, c.remembered, Options(c.flag));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.key, c.want_key) << c.flag << "|" << c.daemon << "|" << c.remembered;
    EXPECT_EQ(r.out, c.want_out) << c.flag << "|" << c.daemon << "|" << c.remembered;
  }
  // With --json the note goes to standard error.
  Result r = Resolve(url_, kDaemons, kOther, Options("", false, /*json=*/true));
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err_out, note);
  // None of these cases contacts the control server, because trust is off.
  EXPECT_TRUE(control_.log().All().empty());
}

TEST_F(ResolveControlKeyTest, TrustServerInfoAsksTheServer) {
  // An all-zero daemon key is no pin, so with trust on the server is asked and its key is
  // announced on standard output.
  Result r = Resolve(url_, kZero, "", Options("", /*trust=*/true));
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.key, server_key_);
  EXPECT_EQ(r.out, "quelmo: pinning the control key --trust-server-info returned from " + url_ +
                       ":\n  " + server_key_ +
                       "\n  check it against the key quelmo-control printed when it started; "
                       "every later connection to a server with a different key is refused.\n");

  // A daemon with a pin is not re-pinned from the server.
  control_.log().Clear();
  r = Resolve(url_, kDaemons, "", Options("", true));
  EXPECT_EQ(r.key, "");
  EXPECT_TRUE(control_.log().All().empty());

  struct Case {
    ControlFault answer;
    std::string want;
  } cases[] = {
      {ControlFault::Answer(200, R"({"domain":"x","controlKey":"  "})"),
       url_ + " did not report a control key to pin"},
      {ControlFault::Answer(503, R"({"error":"maintenance","mfaRequired":false,"code":""})"),
       "asking " + url_ + " for its control key: accounts: server returned 503: maintenance"},
  };
  // A blank controlKey and a 503 answer both fail, and neither prints the pinning message.
  for (const Case& c : cases) {
    control_.SetFault("/api/server-info", c.answer);
    r = Resolve(url_, "", "", Options("", true));
    EXPECT_EQ(r.err, c.want);
    EXPECT_EQ(r.out, "");
  }
  // An empty URL fails before any request is made.
  r = Resolve("", "", "", Options("", true));
  EXPECT_EQ(r.err,
            "--trust-server-info needs a server to ask: pass "
            "--control-url=https://your-control-server");
}

}  // namespace
}  // namespace quelmo::cli
