/*
 * Tests the `invite` command end to end against the fake control server of the shared
 * AccountCommandsTest fixture. Each case runs the command through Run, which gives back an Outcome
 * holding the exit status, standard output and standard error. The checks then look at the fake
 * server's request log or at the invitations it stored. SetFault replaces the server's answer for
 * one path until ClearFaults is called, so canned or broken replies can be tested without a real
 * server.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/account_commands_test_fixture.h"

namespace quelmo::cli {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using Args = std::vector<std::string>;
using testing::ControlFault;
using testing::Json;

// Every run points --statedir at the fixture's logged-in directory, so the command always has a
// stored session to use.
class InviteTest : public AccountCommandsTest {
 protected:
  Outcome Invite(Args extra) {
    Args args = {"invite", "--statedir=" + dir_};
    args.insert(args.end(), extra.begin(), extra.end());
    return Run(args);
  }

  // Only requests to /api/invites are returned, so requests made by the fixture itself don't
  // count.
  std::vector<testing::RecordedRequest> Requests() {
    return control_.log().ForPath("/api/invites");
  }
};

// The cases fix the order of the checks. Positional arguments are refused before the negative
// --uses. A negative --uses is refused before the clash with --unlimited. That clash is refused
// before the negative --expires.
TEST_F(InviteTest, RefusalsComeInOrderBeforeAnyRequest) {
  struct Case {
    Args args;
    std::string err;
  } cases[] = {
      {{"x", "--uses=-1"}, "quelmo: invite takes no arguments, got \"x\"\n"},
      {{"--uses=-1", "--unlimited"},
       "quelmo: --uses must not be negative, got -1; use --unlimited for an unlimited code\n"},
      // 0 is the default, yet given it still contradicts --unlimited.
      {{"--unlimited", "--uses=0", "--expires=-1h"},
       "quelmo: --unlimited and --uses contradict each other: pick one\n"},
      {{"--uses=3", "--unlimited"},
       "quelmo: --unlimited and --uses contradict each other: pick one\n"},
      {{"--expires=-90m"}, "quelmo: --expires must not be negative, got -1h30m0s\n"},
  };
  for (const Case& c : cases) {
    Outcome o = Invite(c.args);
    // The first argument is printed with a failure only to tell the cases apart.
    EXPECT_EQ(o.status, 1) << c.args[0];
    EXPECT_EQ(o.err, c.err);
    EXPECT_EQ(o.out, "");
  }
  // The log must be empty after every case, so each refusal happens before any request is sent.
  EXPECT_TRUE(control_.log().All().empty());
}

// By default no maxUses is sent and the text says "once". --unlimited sends -1. --expires is sent
// as whole hours, rounded down: 90m gives 1 and 30m gives 0. The note is always sent, even when
// empty.
TEST_F(InviteTest, FlagsBecomeTheRequestAndTheUsesLine) {
  struct Case {
    Args args;
    Json body;
    std::string uses;
  } cases[] = {
      {{}, {{"note", ""}}, "once"},
      {{"--unlimited"}, {{"note", ""}, {"maxUses", -1}}, "any number of times (unlimited)"},
      {{"--uses=1"}, {{"note", ""}, {"maxUses", 1}}, "once"},
      {{"--uses=5"}, {{"note", ""}, {"maxUses", 5}}, "5 times"},
      {{"--expires=90m"}, {{"note", ""}, {"expiresInHours", 1}}, "once"},
      {{"--expires=30m"}, {{"note", ""}, {"expiresInHours", 0}}, "once"},
      {{"--note=for bob's laptop", "--uses=2", "--expires=24h"},
       {{"note", "for bob's laptop"}, {"maxUses", 2}, {"expiresInHours", 24}},
       "2 times"},
  };
  for (const Case& c : cases) {
    // The log is cleared each time so that sent[0] is the request from this case.
    control_.log().Clear();
    Outcome o = Invite(c.args);
    ASSERT_EQ(o.status, 0) << o.err;
    auto sent = Requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(Json::parse(sent[0].body), c.body) << sent[0].body;
    // The request must carry the stored session token as a bearer token.
    EXPECT_EQ(sent[0].Header("Authorization"), "Bearer " + token_);
    EXPECT_THAT(o.out, HasSubstr("\nSend this to them; it can be used " + c.uses + ".\n"));
  }
}

// The expected text is built from the invitation the fake server stored, so the code and expiry
// shown must be the ones it issued. The login line uses the fixture's server URL, not a default
// one.
TEST_F(InviteTest, PrintsTheCodeAndTheCommandToRun) {
  Outcome o = Invite({"--note=for bob", "--expires=48h"});
  ASSERT_EQ(o.status, 0) << o.err;
  ASSERT_EQ(control_.state().invites().size(), 1u);
  const testing::ControlInvite inv = control_.state().invites()[0];
  EXPECT_EQ(o.out, "Invitation code: " + inv.code +
                       "\n\n"
                       "Send this to them; it can be used once.\n"
                       "It expires " +
                       inv.expires.FormatRFC3339() +
                       ".\n"
                       "Note: for bob\n"
                       "\nThey run:\n\n"
                       "  quelmo login --control-url=" +
                       url_ + " --register --username=<their-name> --invite=" + inv.code +
                       "\n"
                       "  quelmo up\n");
  EXPECT_EQ(o.err, "");

  // Without an expiry or a note those lines are left out.
  Outcome plain = Invite({});
  EXPECT_THAT(plain.out, Not(HasSubstr("It expires")));
  EXPECT_THAT(plain.out, Not(HasSubstr("Note:")));
}

// Fields the invitation type doesn't know, such as "extra", are dropped. The requested validity is
// added as expiresIn, an integer count: 90m prints as 5400000000000, which is 90 minutes in
// nanoseconds.
TEST_F(InviteTest, JSONHasTheInvitationTheServerAndTheValidity) {
  control_.SetFault("/api/invites",
                    ControlFault::Answer(200, R"({"code":"wexq-tuvr","createdBy":1,"note":"n",
                      "created":"2026-01-02T03:04:05Z","expires":"2026-01-02T04:04:05Z",
                      "maxUses":3,"uses":1,"usedBy":["carol"],"extra":true})"));
  Outcome o = Invite({"--json", "--expires=90m", "--uses=3"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, R"({
  "code": "wexq-tuvr",
  "createdBy": 1,
  "note": "n",
  "created": "2026-01-02T03:04:05Z",
  "expires": "2026-01-02T04:04:05Z",
  "maxUses": 3,
  "uses": 1,
  "usedBy": [
    "carol"
  ],
  "controlUrl": ")" + url_ +
                       R"(",
  "expiresIn": 5400000000000
}
)");

  control_.SetFault(
      "/api/invites",
      ControlFault::Answer(200, R"({"code":"abcd","created":"2026-01-02T03:04:05Z"})"));
  // Without --expires the zero expiresIn is left out, and so are the empty note, maxUses and
  // usedBy. createdBy, uses and the zero expires time are still printed.
  o = Invite({"--json"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, R"({
  "code": "abcd",
  "createdBy": 0,
  "created": "2026-01-02T03:04:05Z",
  "expires": "0001-01-01T00:00:00Z",
  "uses": 0,
  "controlUrl": ")" + url_ +
                       R"("
}
)");
}

TEST_F(InviteTest, SessionAndServerFailures) {
  // A second state directory is logged in as a member who is not an administrator, so the server's
  // refusal can be tested.
  const std::string member = root_ + "/member";
  state::Session s;
  s.ControlURL = url_;
  s.Token = SignIn(control_, "bob", kMemberPassword, kMemberCode);
  ASSERT_TRUE(state::StoreSession(member, s).ok());

  Outcome none = Run({"invite", "--statedir=" + root_ + "/nowhere"});
  EXPECT_EQ(none.err,
            "quelmo: not logged in: run `quelmo login --control-url=https://your-control-server "
            "--username=<you>` first\n");
  Outcome refused = Run({"invite", "--statedir=" + member});
  EXPECT_EQ(refused.err, "quelmo: accounts: only administrators can invite people\n");

  // A code of only spaces counts as no code at all.
  control_.SetFault("/api/invites", ControlFault::Answer(200, R"({"code":"  "})"));
  EXPECT_EQ(Invite({}).err, "quelmo: the server returned no invitation code\n");
  // A non-200 reply is reported with its status and its plain-text body.
  control_.SetFault("/api/invites", ControlFault::Answer(500, "database is down\n", "text/plain"));
  EXPECT_EQ(Invite({}).err, "quelmo: accounts: server returned 500: database is down\n");
  control_.ClearFaults();

  // Ending every session on the server turns the stored token stale, and the error then names the
  // server and tells the user to log in again.
  control_.state().EndAllSessions();
  Outcome stale = Invite({});
  EXPECT_EQ(stale.status, 1);
  EXPECT_EQ(stale.err, "quelmo: the stored session for " + url_ +
                           " is no longer valid (accounts: session expired or revoked); run "
                           "`quelmo login` again\n");
  EXPECT_EQ(stale.out, "");
}

// The printed command registers the invited person once; the code is used up then.
TEST_F(InviteTest, ThePrintedCommandRegistersOnePerson) {
  Outcome o = Invite({});
  ASSERT_EQ(o.status, 0) << o.err;
  const std::string marker = "--invite=";
  const size_t at = o.out.find(marker);
  ASSERT_NE(at, std::string::npos);
  // The code is the text after "--invite=" up to the end of that line.
  const std::string code =
      o.out.substr(at + marker.size(), o.out.find('\n', at) - at - marker.size());

  // Each user gets their own state directory, so the two logins don't share a session.
  auto join = [&](const std::string& user) {
    return Run({"login", "--control-url=" + url_, "--register", "--username=" + user,
                "--invite=" + code, "--password=" + std::string(kMemberPassword),
                "--statedir=" + root_ + "/" + user});
  };
  Outcome carol = join("carol");
  EXPECT_EQ(carol.status, 0) << carol.err;
  EXPECT_THAT(carol.out, HasSubstr("logged in to " + url_ + " as carol\n"));
  Outcome dave = join("dave");
  EXPECT_EQ(dave.status, 1);
  EXPECT_THAT(dave.err, EndsWith("quelmo: accounts: invalid or used invitation code\n"));
  // Only the first registration is recorded. The second is refused because the code allows one use
  // by default.
  EXPECT_EQ(control_.state().invites()[0].used_by, std::vector<std::string>{"carol"});
}

}  // namespace
}  // namespace quelmo::cli
