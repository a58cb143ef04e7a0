#include "cli/browser_approval.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "lib/format.h"
#include "testing/fake_control.h"
#include "version/version.h"

namespace quelmo::cli {
namespace {

using std::chrono::milliseconds;
using std::chrono::minutes;
using std::chrono::seconds;
using testing::ControlFault;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

constexpr char kMachineKey[] =
    "mkey:0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

ControlFault Waiting() { return ControlFault::Answer(200, R"({"status":"waiting"})"); }
ControlFault Failing(int status) {
  return ControlFault::Answer(status, R"({"error":"try later","mfaRequired":false,"code":""})");
}
ControlFault Approved(const std::string& credential) {
  return ControlFault::Answer(
      200, R"({"status":"approved","authKey":")" + credential +
               R"(","account":{"id":1,"username":"alice","registrationSource":"",)"
               R"("emailVerified":false,"emailVerifiedAt":"0001-01-01T00:00:00Z","userID":1,)"
               R"("created":"0001-01-01T00:00:00Z","lastLogin":"0001-01-01T00:00:00Z"}})");
}

// A clock that only moves when the wait pauses; before each further poll it
// lets the test change what the server answers.
class PlayedClock {
 public:
  lib::Clock::time_point now = lib::Clock::time_point() + std::chrono::hours(1000);
  std::vector<lib::Duration> pauses;
  // Called after each pause with the time since the start.
  std::function<void(lib::Duration)> before_poll;

  DeviceClock Clock() {
    const lib::Clock::time_point start = now;
    return {[this] { return now; },
            [this, start](const lib::Context&, lib::Duration d) {
              pauses.push_back(d);
              now += d;
              if (before_poll) before_poll(now - start);
              return lib::Error();
            }};
  }
};

class DeviceWaitTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(control_.Start().ok()); }

  // Waits with the server answering the polls in order; the last answer
  // repeats.
  lib::Result<DeviceApproval> Wait(lib::Duration interval, lib::Duration expires,
                                   std::vector<ControlFault> answers) {
    control_.SetFault("/api/device/poll", answers.front());
    size_t next = 1;
    clock_.before_poll = [&](lib::Duration) {
      if (next < answers.size()) control_.SetFault("/api/device/poll", answers[next++]);
    };
    return WaitWith(interval, expires);
  }

  lib::Result<DeviceApproval> WaitWith(lib::Duration interval, lib::Duration expires,
                                       const lib::Context& ctx = lib::Context::Background(),
                                       const DeviceClock* clock = nullptr) {
    auto [client, err] = accounts::New(control_.url());
    EXPECT_TRUE(err.ok());
    accounts::DeviceAuth auth{"QWER-TYUI", "qds-secret", control_.url() + "/device?code=QWER-TYUI",
                              expires, interval};
    Env e(in_, out_, err_);
    const DeviceClock played = clock_.Clock();
    return WaitForDeviceApproval(e, ctx, client, auth, /*json=*/false, clock ? *clock : played);
  }

  size_t Polls() { return control_.log().ForPath("/api/device/poll").size(); }

  testing::FakeControl control_;
  PlayedClock clock_;
  lib::StringReader in_{""};
  lib::StringWriter out_;
  lib::StringWriter err_;
};

TEST(PollInterval, ServerIntervalIsBounded) {
  struct Case {
    lib::Duration server;
    lib::Duration want;
  } cases[] = {
      {seconds(0), seconds(5)},
      {seconds(-3), seconds(5)},
      {milliseconds(100), milliseconds(250)},
      {milliseconds(250), milliseconds(250)},
      {seconds(7), seconds(7)},
      {minutes(2), seconds(60)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PollInterval(c.server), c.want) << lib::FormatDuration(c.server);
  }
}

TEST(PermanentPollError, OnlyRefusalsThatRetryingCannotChange) {
  for (int status : {400, 401, 403, 404, 405, 501}) {
    lib::Error err = lib::Errorf(
        "polling: %w",
        lib::Error::WithPayload("refused",
                                accounts::APIError{.Status = status, .Message = "no", .Code = ""}));
    EXPECT_TRUE(PermanentPollError(err)) << status;
  }
  for (int status : {402, 408, 409, 429, 500, 502, 503}) {
    EXPECT_FALSE(PermanentPollError(lib::Error::WithPayload(
        "refused", accounts::APIError{.Status = status, .Message = "no", .Code = ""})))
        << status;
  }
  EXPECT_FALSE(PermanentPollError(lib::Error::New("connection refused")));
}

TEST(DeviceFingerprint, FirstSixBytesOfAMachineKey) {
  EXPECT_EQ(DeviceFingerprint(std::string("  ") + kMachineKey + "\n"), "0123456789ab");
  EXPECT_EQ(DeviceFingerprint("mkey:" + std::string(64, '0')), "<mkey-zero>");
  EXPECT_EQ(DeviceFingerprint("nodekey:" + std::string(64, '1')), "");
  EXPECT_EQ(DeviceFingerprint("mkey:0123"), "");
  EXPECT_EQ(DeviceFingerprint(""), "");
}

TEST(FormatWait, WholeSeconds) {
  struct Case {
    lib::Duration d;
    std::string want;
  } cases[] = {
      {lib::Duration(0), "0s"},          {lib::Duration(-5), "0s"},      {milliseconds(400), "0s"},
      {milliseconds(1500), "2s"},        {seconds(45), "45s"},           {minutes(10), "10m0s"},
      {std::chrono::hours(1), "1h0m0s"}, {milliseconds(89600), "1m30s"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatWait(c.d), c.want) << c.d.count();
}

TEST(PrintDeviceInstructions, WhatThePersonApprovingChecks) {
  const accounts::DeviceAuth auth{"C", "qds-never-shown", "http://127.0.0.1:1/device?code=C",
                                  minutes(10), seconds(5)};
  const std::string url_lines =
      "quelmo: this machine is not logged in. Approve it in a browser:\n\n"
      "  http://127.0.0.1:1/device?code=C\n\n"
      "  Open that URL and sign in to your Quelmo account; the page shows which\n"
      "  machine it is about and asks you to approve or deny it.\n\n"
      "  Check that the page describes *this* machine:\n"
      "    hostname     build-01\n";
  const std::string validity =
      "\n  The code is valid for 10m0s; this command keeps running and continues by\n"
      "  itself once the machine is approved. Press Ctrl-C to stop waiting.\n\n";
  struct Case {
    std::string machine_key;
    bool json;
    lib::Duration expires;
    std::string want;
  } cases[] = {
      {kMachineKey, false, minutes(10),
       url_lines + "    fingerprint  0123456789ab\n    machine key  " + kMachineKey + "\n" +
           validity},
      // A key that does not parse still identifies the machine, without a fingerprint.
      {"mkey:not-hex", false, minutes(10),
       url_lines + "    machine key  mkey:not-hex\n" + validity},
      // Without a validity the promise to keep waiting is not made.
      {kMachineKey, true, seconds(0),
       url_lines + "    fingerprint  0123456789ab\n    machine key  " + kMachineKey + "\n"},
  };
  for (const Case& c : cases) {
    lib::StringReader in("");
    lib::StringWriter out;
    lib::StringWriter err;
    Env e(in, out, err);
    accounts::DeviceAuth a = auth;
    a.ExpiresIn = c.expires;
    PrintDeviceInstructions(e, a, c.machine_key, "build-01", c.json);
    EXPECT_EQ(c.json ? err.str() : out.str(), c.want);
    EXPECT_EQ(c.json ? out.str() : err.str(), "");
  }
}

TEST_F(DeviceWaitTest, PollsAtTheBoundedInterval) {
  struct Case {
    lib::Duration server;
    lib::Duration want;
  } cases[] = {
      {seconds(0), seconds(5)}, {milliseconds(100), milliseconds(250)}, {minutes(2), seconds(60)}};
  for (const Case& c : cases) {
    clock_.pauses.clear();
    auto [approval, err] = Wait(c.server, minutes(10), {Waiting(), Waiting(), Approved("qnk-1")});
    ASSERT_TRUE(err.ok()) << err.message();
    EXPECT_THAT(clock_.pauses, ElementsAre(c.want, c.want));
  }
}

TEST_F(DeviceWaitTest, FailedPollsBackOffAndAWaitingAnswerResetsThePause) {
  auto [approval, err] = Wait(seconds(5), minutes(10),
                              {Failing(500), Failing(502), Failing(500), Failing(503), Failing(500),
                               Waiting(), Failing(500), Approved("qnk-2")});
  ASSERT_TRUE(err.ok()) << err.message();
  EXPECT_EQ(approval.credential, "qnk-2");
  EXPECT_EQ(approval.approver, "alice");
  EXPECT_THAT(clock_.pauses,
              ElementsAreArray<lib::Duration>({seconds(5), seconds(10), seconds(20), seconds(30),
                                               seconds(30), seconds(5), seconds(5)}));
  std::string want;
  for (auto [status, wait] : {std::pair{500, "5s"},
                              {502, "10s"},
                              {500, "20s"},
                              {503, "30s"},
                              {500, "30s"},
                              {500, "5s"}}) {
    want += lib::Sprintf(
        "quelmo: still waiting for approval: accounts: server returned %d: try later "
        "(retrying in %s)\n",
        status, wait);
  }
  EXPECT_EQ(out_.str(), want);
}

TEST_F(DeviceWaitTest, LongIntervalRetriesAtMostThirtySecondsApart) {
  auto [approval, err] =
      Wait(seconds(60), minutes(10), {Failing(500), Failing(500), Approved("k")});
  ASSERT_TRUE(err.ok()) << err.message();
  EXPECT_THAT(clock_.pauses, ElementsAre(seconds(60), seconds(30)));
}

TEST_F(DeviceWaitTest, PermanentRefusalEndsTheWaitAtOnce) {
  auto [approval, err] = Wait(seconds(5), minutes(10), {Failing(404)});
  EXPECT_EQ(err.message(),
            "the coordination server at " + control_.url() +
                " refused the poll for this device request (accounts: server returned 404: "
                "try later); it may be "
                "older than this client, or a proxy may be blocking it");
  EXPECT_TRUE(clock_.pauses.empty());
  EXPECT_EQ(Polls(), 1u);
  EXPECT_EQ(out_.str(), "");
}

TEST_F(DeviceWaitTest, GivesUpAtTheDeadline) {
  struct Case {
    lib::Duration expires;
    size_t polls;
    std::string named;
  } cases[] = {{seconds(0), 2, "0s"}, {seconds(10), 4, "10s"}};
  for (const Case& c : cases) {
    control_.log().Clear();
    auto [approval, err] = Wait(seconds(5), c.expires, {Waiting()});
    EXPECT_EQ(err.message(), "nobody approved this machine within " + c.named +
                                 ", so the code has expired; run `quelmo up` again for a new one");
    EXPECT_EQ(Polls(), c.polls);
  }
}

TEST_F(DeviceWaitTest, DecisionsOfThePersonApproving) {
  const std::string account =
      R"("account":{"id":2,"username":"%s","registrationSource":"","emailVerified":false,)"
      R"("emailVerifiedAt":"0001-01-01T00:00:00Z","userID":2,"created":"0001-01-01T00:00:00Z",)"
      R"("lastLogin":"0001-01-01T00:00:00Z"})";
  const std::string denied_tail =
      " in the browser, so this machine was not admitted and no credential was issued; run "
      "`quelmo up` again if that was not what you meant";
  struct Case {
    std::string body;
    std::string want;
  } cases[] = {
      {R"({"status":"denied",)" + lib::Sprintf(account, "bob") + "}",
       "the request was denied by bob" + denied_tail},
      {R"({"status":"denied",)" + lib::Sprintf(account, "") + "}",
       "the request was denied" + denied_tail},
      {R"({"status":"denied"})", "the request was denied" + denied_tail},
      {R"({"status":"expired","message":"code used; run quelmo up again"})",
       "code used; run quelmo up again"},
      {R"({"status":"expired","message":"this approval request expired"})",
       "this approval request expired; run `quelmo up` again for a new code"},
      {R"({"status":"expired"})",
       "this approval request is no longer valid: it expired, or it was already used; run "
       "`quelmo up` again for a new code"},
      {R"({"status":"approved","authKey":"  "})",
       "the coordination server approved this machine but sent no credential; run `quelmo up` "
       "again"},
  };
  for (const Case& c : cases) {
    auto [approval, err] = Wait(seconds(5), minutes(10), {ControlFault::Answer(200, c.body)});
    EXPECT_EQ(err.message(), c.want) << c.body;
  }
}

TEST_F(DeviceWaitTest, RemindsEveryTwoMinutesButNotRightAfterAFailure) {
  // Polls every 5 s: waiting, one failure at 130 s, approval at 245 s.
  control_.SetFault("/api/device/poll", Waiting());
  clock_.before_poll = [&](lib::Duration since) {
    if (since == seconds(130)) {
      control_.SetFault("/api/device/poll", Failing(500));
    } else if (since >= seconds(245)) {
      control_.SetFault("/api/device/poll", Approved("qnk-3"));
    } else {
      control_.SetFault("/api/device/poll", Waiting());
    }
  };
  auto [approval, err] = WaitWith(seconds(5), minutes(10));
  ASSERT_TRUE(err.ok()) << err.message();
  const std::string url = control_.url() + "/device?code=QWER-TYUI";
  // Without the failure the second reminder would have come at 240 s.
  EXPECT_EQ(out_.str(), "quelmo: still waiting for approval at " + url +
                            "\n"
                            "quelmo: still waiting for approval: accounts: server returned 500: "
                            "try later (retrying in 5s)\n");
}

TEST_F(DeviceWaitTest, EndOfTheInvocationStopsTheWait) {
  auto [ctx, cancel] = lib::WithCancel(lib::Context::Background());
  cancel();
  const DeviceClock real = DeviceClock::Real();
  control_.SetFault("/api/device/poll", Waiting());
  auto [approval, err] = WaitWith(seconds(5), minutes(10), ctx, &real);
  EXPECT_EQ(err.message(), "stopped waiting for approval: context canceled");
}

class DeviceAuthorizationTest : public DeviceWaitTest {
 protected:
  lib::Result<DeviceApproval> Authorize(const std::string& url, const std::string& machine_key,
                                        bool json = false) {
    Env e(in_, out_, err_);
    return DeviceAuthorization(e, lib::Context::Background(), url, machine_key, "build-01", json,
                               clock_.Clock());
  }
};

TEST_F(DeviceAuthorizationTest, ApprovedInTheStandInsPage) {
  control_.state().AddAccount("alice", "correct horse battery", /*admin=*/true);
  clock_.before_poll = [&](lib::Duration) {
    for (const testing::ControlDevice& d : control_.state().devices()) {
      if (d.status == "waiting") {
        ASSERT_TRUE(control_.state().DecideDevice(d.code, "alice", true).ok());
      }
    }
  };
  auto [approval, err] = Authorize(control_.url(), kMachineKey, /*json=*/true);
  ASSERT_TRUE(err.ok()) << err.message();
  const std::vector<testing::ControlDevice> devices = control_.state().devices();
  ASSERT_EQ(devices.size(), 1u);
  EXPECT_EQ(approval.credential, devices[0].auth_key);
  EXPECT_EQ(approval.approver, "alice");
  EXPECT_EQ(devices[0].machine_key, kMachineKey);
  EXPECT_EQ(devices[0].hostname, "build-01");
  EXPECT_EQ(devices[0].os, version::Current().os);
  EXPECT_EQ(devices[0].arch, version::Current().arch);
  EXPECT_EQ(devices[0].version, version::Current().cli_version);
  EXPECT_EQ(devices[0].description, "quelmo up on build-01");
  // With --json everything goes to standard error; nothing secret anywhere.
  EXPECT_EQ(out_.str(), "");
  EXPECT_THAT(err_.str(), HasSubstr("/device?code=" + devices[0].code + "\n"));
  EXPECT_THAT(err_.str(), HasSubstr("The code is valid for 10m0s;"));
  EXPECT_THAT(err_.str(), ::testing::Not(HasSubstr(devices[0].secret)));
  EXPECT_THAT(err_.str(), ::testing::Not(HasSubstr(devices[0].auth_key)));
}

TEST_F(DeviceAuthorizationTest, NoValidityNoPromiseAndTheDeadlineAfterTheSecondPoll) {
  control_.SetFault("/api/device/start",
                    ControlFault::Answer(200, R"({"code":"Z","deviceSecret":"qds-z",)"
                                              R"("verificationUrl":"http://127.0.0.1:1/d",)"
                                              R"("expiresInSeconds":0,"intervalSeconds":5})"));
  control_.SetFault("/api/device/poll", Waiting());
  auto [approval, err] = Authorize(control_.url(), kMachineKey);
  EXPECT_EQ(err.message(),
            "nobody approved this machine within 0s, so the code has expired; run `quelmo up` "
            "again for a new one");
  EXPECT_EQ(Polls(), 2u);
  EXPECT_THAT(out_.str(),
              ::testing::EndsWith("    machine key  " + std::string(kMachineKey) + "\n"));
}

// Seconds that overflow nanoseconds: the validity saturates instead of
// wrapping into the past, and the interval is still capped at a minute.
TEST_F(DeviceAuthorizationTest, HugeValidityAndIntervalSaturate) {
  control_.SetFault("/api/device/start",
                    ControlFault::Answer(200, R"({"code":"Z","deviceSecret":"qds-z",)"
                                              R"("verificationUrl":"http://127.0.0.1:1/d",)"
                                              R"("expiresInSeconds":9223372036,)"
                                              R"("intervalSeconds":9223372037})"));
  control_.SetFault("/api/device/poll", Waiting());
  clock_.before_poll = [&](lib::Duration) {
    control_.SetFault("/api/device/poll", Approved("qnk-late"));
  };
  auto [approval, err] = Authorize(control_.url(), kMachineKey);
  ASSERT_TRUE(err.ok()) << err.message();
  EXPECT_EQ(approval.credential, "qnk-late");
  EXPECT_EQ(clock_.pauses, std::vector<lib::Duration>{seconds(60)});
}

TEST_F(DeviceAuthorizationTest, RefusesBeforeAskingAnything) {
  struct Case {
    std::string url;
    std::string machine_key;
    std::string want;
  } cases[] = {
      {" ", kMachineKey,
       "no coordination server is known on this machine: pass "
       "--control-url=https://your-control-server"},
      {"URL", "\t",
       "quelmod did not report this machine's key, which is what the approval page identifies "
       "it by; upgrade quelmod and try again"},
  };
  for (Case& c : cases) {
    if (c.url == "URL") c.url = control_.url();
    auto [approval, err] = Authorize(c.url, c.machine_key);
    EXPECT_EQ(err.message(), c.want);
  }
  EXPECT_TRUE(control_.log().All().empty());
}

TEST_F(DeviceAuthorizationTest, AServerThatCannotStartOneSaysWhatElseWorks) {
  control_.SetFault("/api/device/start", Failing(501));
  auto [approval, err] = Authorize(control_.url(), kMachineKey);
  const std::string url = control_.url();
  EXPECT_EQ(
      err.message(),
      "could not start a device authorization with " + url +
          " (accounts: server returned 501: try later): run `quelmo login --control-url=" + url +
          " --username=<you>` to log in with a password on this machine, or "
          "pass --auth-key if an operator gave you a node key");
  EXPECT_EQ(out_.str(), "");
}

}  // namespace
}  // namespace quelmo::cli
