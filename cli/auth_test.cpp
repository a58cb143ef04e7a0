/*
 * Runs the login and logout commands end to end against a fake control server and a fake daemon,
 * and checks exit status, exact stdout and stderr text, the stored session file and which server
 * paths were requested. The LoginTest fixture starts both fakes for each test and seeds two
 * accounts that share kPassword: alice is an administrator, and bob also needs a two-step code.
 * Every command goes through Run, which adds the fixture's state directory and appends all output
 * to outputs_, so later checks can search everything printed for secrets. Server errors come from
 * faults set per path on the control fake; ClearFaults between cases stops one case's fault from
 * affecting the next.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "buildinfo.h"
#include "cli/login_flow.h"
#include "ipn/state/session.h"
#include "testing/command.h"
#include "testing/fake_control.h"
#include "testing/fake_daemon.h"
#include "testing/temp_dir.h"

namespace quelmo::cli {
namespace {

using testing::ControlFault;
using ::testing::HasSubstr;
using ::testing::Not;
using Args = std::vector<std::string>;

// Shared by both seeded accounts, and unusual enough that finding it in outputs_ can only mean it
// was printed.
constexpr char kPassword[] = "canary-password-6Qz";
// bob's second-step code; tests pass it through --code and also check that it never shows up in
// any output.
constexpr char kCode[] = "271828";

using testing::Outcome;

class LoginTest : public ::testing::Test {
 protected:
  // The asserts end the test if the temporary root or either fake fails to start. dir_ is only a
  // path at this point, which is why ARefusedFileIsNeitherUsedNorReplaced creates the directory
  // itself before writing into it.
  void SetUp() override {
    ASSERT_FALSE(root_.path().empty());
    dir_ = root_.Join("state");
    ASSERT_TRUE(control_.Start().ok());
    ASSERT_TRUE(daemon_.Start().ok());
    url_ = control_.url();
    control_.state().AddAccount("alice", kPassword, /*admin=*/true);
    control_.state().AddAccount("bob", kPassword, /*admin=*/false, kCode);
  }
  // Every run gets --statedir, so each command reads and writes the fixture's directory. stdout
  // and stderr are both kept in outputs_, so the secret checks also cover runs whose Outcome the
  // test throws away.
  Outcome Run(Args args, const std::string& input = "") {
    args.push_back("--statedir=" + dir_);
    Outcome o = testing::RunCommand(args, input);
    outputs_ += o.out + o.err;
    return o;
  }

  // Login always targets the fake control server; the extra flags follow, so a test can add
  // --username, --password, --code and others.
  Outcome Login(Args extra) {
    Args args = {"login", "--control-url=" + url_};
    args.insert(args.end(), extra.begin(), extra.end());
    return Run(args);
  }

  // Logout is pointed only at the fake daemon's socket and is given no control URL.
  Outcome Logout(Args extra = {}) {
    Args args = {"logout", "--socket=" + daemon_.address()};
    args.insert(args.end(), extra.begin(), extra.end());
    return Run(args);
  }

  // Reads the raw file, so tests can check that text is absent (a key name, a URL password) and
  // not just that a parsed field is empty.
  std::string SessionText() { return testing::ReadText(state::SessionPath(dir_)); }

  // Only checks that the file exists; any stat failure counts as no file.
  bool SessionExists() {
    struct stat st {};
    return stat(state::SessionPath(dir_).c_str(), &st) == 0;
  }

  // A stored session as login would leave it, for the tests that start there.
  void StoreSession(const std::string& token, const std::string& account = "alice",
                    bool admin = false) {
    // Plants a node key for "laptop" so tests can see whether a later login keeps or drops earlier
    // node keys. admin defaults to false whatever the account, which lets a later refresh from the
    // server show up as a change.
    state::Session s;
    s.ControlURL = url_;
    s.Token = token;
    s.Account = account;
    s.Admin = admin;
    s.NodeKeys["laptop"] = {"qnk-old", lib::Time::FromUnix(1700000000)};
    // ASSERT in a void helper only returns from the helper; the calling test keeps running after a
    // failed store.
    ASSERT_TRUE(state::StoreSession(dir_, s).ok());
  }

  // Pairs each server session with its account and returns the token of the first session for
  // username that has not ended, or an empty string when there is none.
  std::string TokenOnServer(const std::string& username) {
    for (const auto& s : control_.state().sessions()) {
      for (const auto& a : control_.state().accounts()) {
        if (a.id == s.account_id && a.username == username && !s.ended) return s.token;
      }
    }
    return "";
  }

  // Builds the exact success text. role_line already starts with the indent and ends with a
  // newline (kAdminRole or kMemberRole). expires must be the stored expiry as second-precision RFC
  // 3339, so callers load the session before calling this.
  std::string Summary(const std::string& user, const std::string& role_line,
                      const std::string& expires) {
    return "quelmo: logged in to " + url_ + " as " + user + "\n" + role_line +
           "  expires:   " + expires + "\n  session:   " + state::SessionPath(dir_) +
           " (0600, readable only by you)\n"
           "  next:      quelmo up   (joins this machine to the ovrelnet using this account)\n";
  }

  // Declared first, so the temporary directory is created before the fakes and removed only after
  // both have been destroyed.
  testing::TempDir root_{"login"};
  std::string dir_;
  std::string url_;
  std::string outputs_;  // everything the runs wrote, for the secret checks
  testing::FakeControl control_;
  testing::FakeDaemon daemon_;
};

// The role line for an administrator; Summary splices it in unchanged.
constexpr char kAdminRole[] =
    "  role:      administrator (this account can approve machines and invite people)\n";
constexpr char kMemberRole[] = "  role:      member\n";

// carol is not a seeded account, so --register creates her. The stored token must match the
// server's live session for carol, she is a plain member, and with no --control-key the key must
// be left out of the file entirely, not written as an empty field.
TEST_F(LoginTest, RegisterStoresTheSessionAndPrintsTheSummary) {
  Outcome o = Login({"--register", "--username=carol", std::string("--password=") + kPassword});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.err,
            "note: --password is visible to other users of this machine (process list) and is "
            "kept in your shell history; omit it to be prompted instead\n");
  auto [stored, err] = state::LoadSession(dir_);
  ASSERT_TRUE(err.ok()) << err.message();
  EXPECT_EQ(stored.Token, TokenOnServer("carol"));
  EXPECT_EQ(stored.Account, "carol");
  EXPECT_FALSE(stored.Admin);
  EXPECT_EQ(stored.ControlKey, "");
  EXPECT_THAT(SessionText(), Not(HasSubstr("controlKey")));
  EXPECT_EQ(o.out, Summary("carol", kMemberRole, stored.Expires.FormatRFC3339()));
  // No invitation code: the server was asked whether it takes new accounts.
  EXPECT_EQ(control_.log().ForPath("/api/server-info").size(), 1u);
}

// A server offset of 8 * 3600 seconds is eight hours, so the stored expiry has to format as
// +08:00. The JSON output uses the nanosecond form of RFC 3339, while the plain summary uses the
// second form.
TEST_F(LoginTest, ExpiryIsPrintedInTheServersOffset) {
  auto settings = control_.state().settings();
  settings.time_offset = 8 * 3600;
  control_.state().set_settings(settings);
  Outcome o = Login({"--username=alice", std::string("--password=") + kPassword, "--json"});
  ASSERT_EQ(o.status, 0) << o.err;
  auto stored = state::LoadSession(dir_).value;
  EXPECT_TRUE(stored.Expires.FormatRFC3339().ends_with("+08:00"));
  EXPECT_EQ(o.out, "{\n  \"controlUrl\": \"" + url_ +
                       "\",\n  \"account\": \"alice\",\n  \"admin\": true,\n  \"expires\": \"" +
                       stored.Expires.FormatRFC3339Nano() +
                       "\",\n  \"tokenStored\": true,\n  \"sessionFile\": \"" +
                       state::SessionPath(dir_) + "\"\n}\n");
}

// Starts from an earlier session that holds a node key and a non-admin flag. The new login must
// get a new token, drop every earlier node key, take the admin flag from the server (alice is an
// administrator), and strip the spaces around the --control-key value.
TEST_F(LoginTest, ANewLoginDropsEarlierNodeKeysAndStoresAGivenKeyTrimmed) {
  StoreSession("qs-old");
  Outcome o = Login({"--username=alice", std::string("--password=") + kPassword,
                     "--control-key= controlkey:" + std::string(64, 'e') + " "});
  ASSERT_EQ(o.status, 0) << o.err;
  auto stored = state::LoadSession(dir_).value;
  EXPECT_EQ(stored.ControlKey, "controlkey:" + std::string(64, 'e'));
  EXPECT_TRUE(stored.NodeKeys.empty());
  EXPECT_TRUE(stored.Admin);
  EXPECT_NE(stored.Token, "qs-old");
}

// Every case must exit 1 with empty stdout and the exact stderr text; the checks after the loop
// show that no case sent any request or created a session file. A bare login with no session
// reports the built-in default URL. The last case shows that the --password note comes before the
// URL parse error, and that the URL's password is hidden in both places it is printed.
TEST_F(LoginTest, RefusalsBeforeAnyRequest) {
  const std::string default_url = buildinfo::kDefaultControlURL;
  struct Case {
    Args args;
    std::string err;
  } cases[] = {
      {{"login", "extra"}, "quelmo: login takes no arguments, got \"extra\"\n"},
      {{"login", "--control-url=" + url_, "--register"},
       "quelmo: --register needs --username to name the account\n"},
      {{"login", "--control-key=controlkey:" + std::string(64, '0'), "--username=alice"},
       "quelmo: the supplied control key differs from Quelmo's bundled official key\n"},
      {{"login", "--control-url=" + url_, "--username=alice"},
       "quelmo: no terminal to prompt on: pass --password to supply the Password for alice "
       "non-interactively (it will then be visible in this process's arguments)\n"},
      {{"login"},
       "quelmo: not logged in to " + default_url +
           ": run `quelmo login --control-url=" + default_url +
           " --username=<you>` (add --register to create an account), or run `quelmo up` to "
           "approve this machine from a browser instead\n"},
      // A URL password no valid URL could hold is hidden as well.
      {{"login", "--control-url=http://bob:Secr3t Passw0rd@127.0.0.1:1/"},
       "quelmo: not logged in to http://bob:<redacted>@127.0.0.1:1/: run `quelmo login "
       "--control-url=http://bob:<redacted>@127.0.0.1:1/ --username=<you>` (add --register to "
       "create an account), or run `quelmo up` to approve this machine from a browser instead\n"},
      {{"login", "--control-url=http://bob:Secr3t Passw0rd@127.0.0.1:1/", "--username=bob",
        "--password=pw"},
       "note: --password is visible to other users of this machine (process list) and is kept in "
       "your shell history; omit it to be prompted instead\n"
       "quelmo: accounts: invalid server URL \"http://bob:<redacted>@127.0.0.1:1/\": parse "
       "\"http://bob:<redacted>@127.0.0.1:1\": net/url: invalid userinfo\n"},
  };
  // All cases share one state directory, which is safe only because none of them may write a
  // session.
  for (const Case& c : cases) {
    Outcome o = Run(c.args);
    EXPECT_EQ(o.status, 1) << c.err;
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, c.err);
  }
  // This includes the invalid-URL case: the accounts client fails to parse the URL before any
  // request is made.
  EXPECT_TRUE(control_.log().All().empty());
  EXPECT_FALSE(SessionExists());
}

TEST_F(LoginTest, TwoStepVerification) {
  // From a pipe there is nobody to ask for the code.
  Outcome o = Login({"--username=bob", std::string("--password=") + kPassword});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err,
            "note: --password is visible to other users of this machine (process list) and is "
            "kept in your shell history; omit it to be prompted instead\n"
            "quelmo: this account uses two-step verification: pass --code with the 6-digit code "
            "from your authenticator app, or a recovery code\n");
  EXPECT_FALSE(SessionExists());

  // A wrong code is only rejected by the server, so /api/login has now been called twice: once by
  // the first run, which learned that two-step verification was needed, and once here.
  o = Login({"--username=bob", std::string("--password=") + kPassword, "--code=000000"});
  EXPECT_EQ(o.status, 1);
  EXPECT_THAT(o.err, HasSubstr("quelmo: accounts: invalid two-step verification code\n"));
  EXPECT_EQ(control_.log().ForPath("/api/login").size(), 2u);

  o = Login(
      {"--username=bob", std::string("--password=") + kPassword, std::string("--code=") + kCode});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(state::LoadSession(dir_).value.Account, "bob");
  // The label names this machine and the server.
  auto last = testing::Json::parse(control_.log().ForPath("/api/login").back().body);
  EXPECT_EQ(last["label"], SessionLabel(url_));
  EXPECT_EQ(last["code"], kCode);
}

// When invites are required, registering without --invite must stop after the server-info check
// and never reach /api/register.
TEST_F(LoginTest, RegistrationAndInvitations) {
  auto settings = control_.state().settings();
  settings.invite_required = true;
  control_.state().set_settings(settings);
  Outcome o = Login({"--register", "--username=dave", std::string("--password=") + kPassword});
  // find skips the --password note that stderr starts with, so only the refusal text is compared.
  EXPECT_EQ(o.err.substr(o.err.find("quelmo: ")),
            "quelmo: " + url_ +
                " only accepts invited accounts: ask an existing user for an invitation code "
                "and pass --invite=<code>\n");
  EXPECT_TRUE(control_.log().ForPath("/api/register").empty());

  const std::string code = control_.state().AddInvite();
  // Clearing the log makes the server-info check below cover only the invited registration.
  control_.log().Clear();
  o = Login({"--register", "--username=dave", std::string("--password=") + kPassword,
             "--invite=" + code});
  ASSERT_EQ(o.status, 0) << o.err;
  // With a code nobody asks the server first.
  EXPECT_TRUE(control_.log().ForPath("/api/server-info").empty());

  // Without an invite the server-info question has to be asked, so a 500 from it ends the
  // registration, with the server's body quoted in the error.
  control_.SetFault("/api/server-info", ControlFault::Answer(500, "down for maintenance\n"));
  o = Login({"--register", "--username=erin", std::string("--password=") + kPassword});
  EXPECT_THAT(o.err, HasSubstr("quelmo: asking " + url_ +
                               " whether it accepts new accounts: accounts: server returned 500: "
                               "down for maintenance\n"));
}

TEST_F(LoginTest, RefusedOrEmptyLoginsStoreNothing) {
  Outcome o = Login({"--username=alice", "--password=wrong"});
  EXPECT_EQ(o.status, 1);
  EXPECT_THAT(o.err, HasSubstr("quelmo: accounts: invalid username or password\n"));
  EXPECT_FALSE(SessionExists());

  // A 200 answer whose token is only spaces counts as no token, so the login fails and still
  // stores nothing.
  control_.SetFault("/api/login", ControlFault::Answer(200, R"({"token":"  ","expires":null})"));
  o = Login({"--username=alice", std::string("--password=") + kPassword});
  EXPECT_THAT(o.err,
              HasSubstr("quelmo: the server returned no session token; nothing was stored\n"));
  EXPECT_FALSE(SessionExists());
}

// The server's refusal is shown as it sent it whatever the password; only a
// password long enough to be told from its words is looked for and hidden.
TEST_F(LoginTest, RefusalsAreNeitherMangledNorRevealing) {
  // The embedded quote means the password appears JSON-escaped in the fault bodies below, while
  // the expected output hides it entirely.
  const std::string kEcho = "echo-pass\"9Zq";
  const std::string kNote =
      "note: --password is visible to other users of this machine (process list) and is kept in "
      "your shell history; omit it to be prompted instead\n";
  struct Case {
    std::string password;
    std::optional<ControlFault> fault;  // the stand-in's own refusal when absent
    std::string err;
  };
  // The one- and two-character passwords, including a space, all occur inside the server's own
  // refusal text, which must still come through unchanged. kEcho is hidden both in a decoded error
  // field and in a raw 500 body; there the value under "password" is also replaced, even though it
  // is the number 1.
  const Case cases[] = {
      {"e", std::nullopt, "quelmo: accounts: invalid username or password\n"},
      {"1", std::nullopt, "quelmo: accounts: invalid username or password\n"},
      {" ", std::nullopt, "quelmo: accounts: invalid username or password\n"},
      {"or", std::nullopt, "quelmo: accounts: invalid username or password\n"},
      {"wrong",
       ControlFault::Answer(401, R"({"error":"wrong username or password","mfaRequired":false})"),
       "quelmo: accounts: wrong username or password\n"},
      {kEcho, ControlFault::Answer(401, R"({"error":"no such password: echo-pass\"9Zq"})"),
       "quelmo: accounts: no such password: <redacted>\n"},
      {kEcho, ControlFault::Answer(500, R"({"password":1,"echo":"echo-pass\"9Zq"})"),
       "quelmo: accounts: server returned 500: "
       "{\"password\":\"<redacted>\",\"echo\":\"<redacted>\"}\n"},
  };
  for (const Case& c : cases) {
    // Clearing first keeps the previous case's fault from answering a case that has none.
    control_.ClearFaults();
    if (c.fault) control_.SetFault("/api/login", *c.fault);
    Outcome o = Login({"--username=alice", "--password=" + c.password});
    EXPECT_EQ(o.status, 1) << c.password;
    EXPECT_EQ(o.err, kNote + c.err) << c.password;
    EXPECT_EQ(o.out, "");
    EXPECT_FALSE(SessionExists());
  }
  // Checks the distinctive suffix of kEcho across everything the loop printed.
  EXPECT_THAT(outputs_, Not(HasSubstr("9Zq")));
}

// The session file and the summary keep the URL as it was typed, less a password.
TEST_F(LoginTest, TheStoredURLIsTheTypedOneWithoutAPassword) {
  const std::string authority = url_.substr(std::string("http://").size());
  struct Case {
    std::string typed, kept;
  } cases[] = {
      {url_ + "///", url_ + "///"},
      {" " + url_ + "/ ", url_ + "/"},
      {"http://alice:url-pass-5W@" + authority + "//", "http://alice@" + authority + "//"},
      // The scheme is read in any case, and kept as typed.
      {"HTTP://alice:url-pass-5W@" + authority + "/", "HTTP://alice@" + authority + "/"},
  };
  // Each login rewrites the same session file, so every case checks its own result. The cases show
  // that repeated slashes are kept, surrounding whitespace is trimmed, and a userinfo password is
  // removed while the user name stays.
  for (const Case& c : cases) {
    Outcome o = Run({"login", "--control-url=" + c.typed, "--username=alice",
                     std::string("--password=") + kPassword});
    ASSERT_EQ(o.status, 0) << c.typed << ": " << o.err;
    EXPECT_THAT(o.out, ::testing::StartsWith("quelmo: logged in to " + c.kept + " as alice\n"));
    EXPECT_EQ(state::LoadSession(dir_).value.ControlURL, c.kept);
    EXPECT_THAT(SessionText(), Not(HasSubstr("url-pass-5W")));
  }
}

// Corrupts the stored account and admin flag, then a bare login checks the token with /api/me and
// rewrites both from the server. The token and the expiry stay as they were, which is why Summary
// is built from s.Expires.
TEST_F(LoginTest, VerifyingAStoredSessionRefreshesIt) {
  ASSERT_EQ(Login({"--username=alice", std::string("--password=") + kPassword}).status, 0);
  state::Session s = state::LoadSession(dir_).value;
  s.Account = "someone-else";
  s.Admin = false;
  ASSERT_TRUE(state::StoreSession(dir_, s).ok());

  Outcome o = Run({"login"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, Summary("alice", kAdminRole, s.Expires.FormatRFC3339()));
  state::Session now = state::LoadSession(dir_).value;
  EXPECT_EQ(now.Account, "alice");
  EXPECT_TRUE(now.Admin);
  EXPECT_EQ(now.Token, s.Token);
  EXPECT_EQ(control_.log().ForPath("/api/me").back().Header("Authorization"), "Bearer " + s.Token);
}

// A different URL with no --username fails before any request and leaves the stored session
// byte-for-byte unchanged.
TEST_F(LoginTest, AnotherServerWithoutAUserNameLeavesTheStoredSessionAlone) {
  StoreSession("qs-kept");
  const std::string before = SessionText();
  Outcome o = Run({"login", "--control-url=http://127.0.0.1:1"});
  EXPECT_EQ(o.status, 1);
  EXPECT_THAT(o.err, ::testing::StartsWith("quelmo: not logged in to http://127.0.0.1:1: "));
  EXPECT_EQ(SessionText(), before);
  EXPECT_TRUE(control_.log().All().empty());
}

// qs-stale was never issued by the server. A 500 from /api/me is not proof that the token is bad,
// so the file stays. Once the fault is cleared, the server rejects the token and login deletes the
// file.
TEST_F(LoginTest, AStaleTokenIsDeletedOtherFailuresKeepIt) {
  StoreSession("qs-stale");
  control_.SetFault("/api/me", ControlFault::Answer(500, "boom"));
  Outcome o = Run({"login"});
  EXPECT_EQ(o.err, "quelmo: accounts: server returned 500: boom\n");
  EXPECT_TRUE(SessionExists());

  control_.ClearFaults();
  o = Run({"login"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "quelmo: the stored session for " + url_ +
                       " is no longer valid (accounts: session expired or revoked); it has been "
                       "removed — run `quelmo login --control-url=" +
                       url_ + " --username=<you>`\n");
  EXPECT_FALSE(SessionExists());
}

TEST_F(LoginTest, ARefusedFileIsNeitherUsedNorReplaced) {
  // The directory must not exist yet; this asserts that mkdir creates it, owner-only, so a file
  // can be planted in it.
  ASSERT_EQ(mkdir(dir_.c_str(), 0700), 0);
  std::ofstream(state::SessionPath(dir_)) << R"({"version": 2, "token": "x"})";
  Outcome o = Login({"--username=alice", std::string("--password=") + kPassword});
  EXPECT_EQ(o.err, "quelmo: " + state::SessionPath(dir_) +
                       " was written by a different version of quelmo; remove it and run "
                       "`quelmo login` again\n");
  // The refused file is left exactly as written, and the login stops before sending any request.
  EXPECT_EQ(SessionText(), R"({"version": 2, "token": "x"})");
  EXPECT_TRUE(control_.log().All().empty());
}

// --- logout --------------------------------------------------------------------

constexpr char kWarning[] =
    "WARNING: logging out expires this node's key on the coordination server.\n"
    "Peers will stop seeing this node, and it will not be reachable until it\n"
    "registers again with `quelmo login` followed by `quelmo up`.\n"
    "\n";

// Printed after kWarning on a logout that succeeds; the lines after it list what was forgotten
// locally and what was ended on the server.
constexpr char kLoggedOut[] =
    "quelmo: logged out; run `quelmo login` and `quelmo up` to rejoin the ovrelnet\n";

// A full logout prints the warning and a report, ends the token on the server, deletes the file,
// and calls the daemon's logout exactly once.
TEST_F(LoginTest, LogoutEndsTheSessionEverywhere) {
  ASSERT_EQ(Login({"--username=alice", std::string("--password=") + kPassword}).status, 0);
  const std::string token = state::LoadSession(dir_).value.Token;
  Outcome o = Logout();
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.out, std::string(kWarning) + kLoggedOut +
                       "  forgot locally:  session for alice\n"
                       "  forgot locally:  the node key this machine joined with\n"
                       "  kept on server:  the machine record — an administrator can still see "
                       "and revoke it\n"
                       "  ended on server: the session token no longer works anywhere\n");
  EXPECT_FALSE(SessionExists());
  EXPECT_FALSE(control_.state().TokenWorks(token));
  EXPECT_EQ(daemon_.log().ForPath("/localapi/logout").size(), 1u);
}

// A 500 from /api/logout still exits 0 and deletes the file. The report leaves out the "ended on
// server" line, and stderr says that the token may still work on the server.
TEST_F(LoginTest, LogoutDeletesTheFileEvenWhenTheServerFails) {
  ASSERT_EQ(Login({"--username=alice", std::string("--password=") + kPassword}).status, 0);
  control_.SetFault("/api/logout", ControlFault::Answer(500, "internal error"));
  Outcome o = Logout();
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, std::string(kWarning) + kLoggedOut +
                       "  forgot locally:  session for alice\n"
                       "  forgot locally:  the node key this machine joined with\n"
                       "  kept on server:  the machine record — an administrator can still see "
                       "and revoke it\n");
  EXPECT_EQ(o.err,
            "quelmo: the session could not be ended on the coordination server (accounts: server "
            "returned 500: internal error); the local token has been deleted, so no further "
            "command will use it\n");
  EXPECT_FALSE(SessionExists());
}

// With the daemon stopped, logout fails before contacting the control server and keeps the session
// file. In --json mode stdout stays empty, and the error names the daemon.
TEST_F(LoginTest, LogoutKeepsTheFileWhenTheDaemonIsAway) {
  ASSERT_EQ(Login({"--username=alice", std::string("--password=") + kPassword}).status, 0);
  daemon_.Stop();
  control_.log().Clear();
  Outcome o = Logout({"--json"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, "");
  EXPECT_THAT(o.err, HasSubstr("quelmod"));
  EXPECT_TRUE(SessionExists());
  EXPECT_TRUE(control_.log().All().empty());
}

// A login killed while writing can leave a temporary copy with the whole
// token; logout takes it away whatever state the session file is in.
TEST_F(LoginTest, LogoutRemovesTemporaryCopiesOfTheSession) {
  // Stands for a temporary copy left behind by a killed write; each case recreates it and expects
  // logout to remove it.
  const std::string leftover = state::SessionPath(dir_) + ".tmp1234";
  struct Case {
    const char* name;
    bool logged_in;
    const char* session_file;  // written over the session file when not null
  } cases[] = {
      {"logged in", true, nullptr},
      {"no session file", false, nullptr},
      {"refused session file", false, R"({"version": 2, "token": "x"})"},
  };
  for (const Case& c : cases) {
    if (c.logged_in) {
      ASSERT_EQ(Login({"--username=alice", std::string("--password=") + kPassword}).status, 0);
    }
    // Needed in the cases where no login ran first, since nothing else creates the directory.
    ASSERT_TRUE(state::EnsureOwnerOnlyDir(dir_).ok());
    if (c.session_file != nullptr) std::ofstream(state::SessionPath(dir_)) << c.session_file;
    std::ofstream(leftover) << R"({"version": 1, "token": "tok-from-a-killed-login"})";
    Outcome o = Logout();
    EXPECT_EQ(o.status, 0) << c.name << ": " << o.err;
    struct stat st {};
    // A failing stat means the leftover copy was removed.
    EXPECT_NE(stat(leftover.c_str(), &st), 0) << c.name;
    if (c.session_file != nullptr) {
      EXPECT_EQ(SessionText(), c.session_file) << c.name;
    }
    (void)state::ForgetSession(dir_);  // a session left over shows in the next case
  }
}

// With no session at all, logout still succeeds and reports through the daemon without contacting
// the control server. The plain report names a generic session token and has no server line. Stray
// arguments are refused.
TEST_F(LoginTest, LogoutJSONWithoutASession) {
  Outcome o = Logout({"--json"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out,
            "{\n  \"LoggedOut\": true,\n  \"BackendState\": \"Stopped\",\n"
            "  \"SessionFile\": \"" +
                state::SessionPath(dir_) + "\"\n}\n");
  EXPECT_TRUE(control_.log().All().empty());

  o = Logout();
  EXPECT_THAT(o.out, HasSubstr("  forgot locally:  session token\n"));
  EXPECT_THAT(o.out, Not(HasSubstr("ended on server")));
  EXPECT_EQ(Run({"logout", "now"}).err, "quelmo: logout takes no arguments, got \"now\"\n");
}

// The return values are mostly ignored; what matters is that every path below, successful or
// refused, adds its output to outputs_, which the final loop searches for each secret.
TEST_F(LoginTest, SecretsNeverReachTheOutput) {
  // Every path that handles the password, the code or a token, including refusals.
  Login({"--username=alice", std::string("--password=") + kPassword});
  Run({"login"});
  Run({"login", "--json"});
  Login({"--username=bob", std::string("--password=") + kPassword});
  Login({"--username=bob", std::string("--password=") + kPassword, std::string("--code=") + kCode});
  const std::string bob_token = state::LoadSession(dir_).value.Token;
  Login({"--username=alice", "--password=" + std::string(kPassword) + "x"});
  // An unexpected 201 status that carries a token; however the command treats it, the token must
  // not be printed, even by the logout whose 409 body repeats it.
  control_.SetFault("/api/login", ControlFault::Answer(201, R"({"token":"canary-token-9Tq"})"));
  Login({"--username=alice", std::string("--password=") + kPassword});
  control_.SetFault("/api/logout", ControlFault::Answer(409, R"({"token":"canary-token-9Tq"})"));
  Logout();
  control_.ClearFaults();
  ASSERT_EQ(Login({"--username=alice", std::string("--password=") + kPassword}).status, 0);
  const std::string alice_token = state::LoadSession(dir_).value.Token;
  // Ending every session on the server and then storing alice's token again makes it stale, so the
  // bare login takes the path that deletes a stale session, with a token that was really issued.
  control_.state().EndAllSessions();
  StoreSession(alice_token);
  Run({"login"});
  Logout({"--json"});
  // A server that quotes back what it was sent, in JSON and in plain text.
  control_.SetFault("/api/login", ControlFault::Answer(
                                      401, std::string(R"({"error":"no: )") + kPassword + R"("})"));
  Login({"--username=alice", std::string("--password=") + kPassword});
  // A plain-text body quoting the bearer token must come back with the token hidden.
  control_.SetFault("/api/me",
                    ControlFault::Answer(500, "auth=Bearer " + alice_token, "text/plain"));
  StoreSession(alice_token);
  EXPECT_THAT(Run({"login"}).err, HasSubstr("auth=Bearer <redacted>"));
  control_.ClearFaults();
  // A password written into the server URL is neither printed nor stored.
  const std::string with_password = "http://user:url-pass-7Q@" + url_.substr(7);
  // The wrong password (kPassword plus x) makes this run fail, and its output must still not
  // contain the URL's password.
  Outcome o = Run({"login", "--control-url=" + with_password, "--username=alice",
                   "--password=" + std::string(kPassword) + "x"});
  EXPECT_EQ(o.status, 1);
  ASSERT_EQ(Run({"login", "--control-url=" + with_password, "--username=alice",
                 std::string("--password=") + kPassword})
                .status,
            0);
  EXPECT_THAT(SessionText(), Not(HasSubstr("url-pass-7Q")));

  // Stops with a clear failure if either login stored no token, before the leak checks run.
  ASSERT_FALSE(bob_token.empty());
  ASSERT_FALSE(alice_token.empty());
  for (const std::string& secret :
       {std::string(kPassword), std::string(kCode), bob_token, alice_token,
        std::string("canary-token-9Tq"), std::string("url-pass-7Q")}) {
    EXPECT_THAT(outputs_, Not(HasSubstr(secret))) << secret;
  }
}

}  // namespace
}  // namespace quelmo::cli
