/*
 * Drives the ping command end to end against a fake daemon, checking its text and JSON output, its
 * exit status and the requests the daemon logged. The fixture's Run puts the daemon's socket ahead
 * of each argument list. SetPings installs the answers the daemon gives for one IP, one per
 * attempt in turn. Latencies in answers are nanoseconds, and the text output shows them in
 * milliseconds with one decimal. Tests that reuse an IP clear the daemon's pinged state before
 * each run.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "testing/command.h"
#include "testing/fake_daemon.h"

namespace quelmo::cli {
namespace {

using quelmo::testing::FakeDaemon;
using quelmo::testing::Fault;
using quelmo::testing::Json;
using quelmo::testing::Outcome;

class PingTest : public ::testing::Test {
 protected:
  // Start returns an error value, so false means the daemon is up. ASSERT stops the test before
  // any command runs against a daemon that failed to start.
  void SetUp() override { ASSERT_FALSE(daemon_.Start()); }

  Outcome Run(std::vector<std::string> args) {
    // Putting --socket ahead of the caller's arguments points every command at this fixture's
    // daemon, whatever flags the case passes.
    args.insert(args.begin(), {"--socket", daemon_.address()});
    return quelmo::testing::RunCommand(args);
  }

  // The answers of the attempts in turn.
  void SetPings(const std::string& ip, std::vector<Json> answers) {
    // Assignment inside the state callback replaces any answers set earlier for the same IP.
    daemon_.WithState([&](quelmo::testing::DaemonState& s) { s.pings[ip] = std::move(answers); });
  }

  FakeDaemon daemon_;
};

TEST_F(PingTest, BadArgumentsFailBeforeAsking) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // Each case fails an argument check: the number of targets, a --count below 1, or a --timeout
  // that is not positive. Flags may come before or after the target.
  const Case cases[] = {
      {{"ping"}, "quelmo: ping needs exactly one target, e.g. `quelmo ping gateway`\n"},
      {{"ping", "a", "b"}, "quelmo: ping needs exactly one target, e.g. `quelmo ping gateway`\n"},
      {{"ping", "a", "--count", "0"}, "quelmo: --count must be at least 1, got 0\n"},
      {{"ping", "--timeout", "0s", "a"}, "quelmo: --timeout must be positive, got 0s\n"},
  };
  for (const Case& c : cases) {
    Outcome o = Run(c.args);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, c.err);
  }
  // No ping request reached the daemon in any case, so the arguments are checked before any call
  // is made.
  EXPECT_TRUE(daemon_.log().ForPath("/localapi/ping").empty());
}

TEST_F(PingTest, DirectAnswersWithSummary) {
  Outcome o = Run({"ping", "100.64.0.2", "--count=2"});
  EXPECT_EQ(o.status, 0) << o.err;
  // Two replies of 3.0ms each make min, avg and max all 3.0ms, with 0 of 2 lost.
  EXPECT_EQ(o.out,
            "attempt 1: 3.0ms via direct 192.0.2.10:41641 (100.64.0.2)\n"
            "attempt 2: 3.0ms via direct 192.0.2.10:41641 (100.64.0.2)\n"
            "\n2 sent, 2 received, 0% loss\n"
            "rtt min/avg/max = 3.0ms/3.0ms/3.0ms\n");
}

// A name goes to the daemon as it was typed, and the daemon resolves it.
TEST_F(PingTest, NamesAreResolvedByTheDaemon) {
  for (const char* name : {"phone", "phone.ovrel.example", "nPhone"}) {
    Outcome o = Run({"ping", name, "--count=1"});
    EXPECT_EQ(o.status, 0) << name << ": " << o.err;
    EXPECT_EQ(o.out.substr(0, o.out.find('\n') + 1),
              "attempt 1: 3.0ms via direct 192.0.2.10:41641 (100.64.0.2)\n")
        << name;
  }
  // The daemon must receive the name as typed and not a resolved address, so no request body
  // carries an IP member.
  for (const auto& req : daemon_.log().ForPath("/localapi/ping")) {
    EXPECT_EQ(Json::parse(req.body).count("IP"), 0u) << req.body;
  }
}

TEST_F(PingTest, RelayOnlyRepliesGetTheNote) {
  Outcome o = Run({"ping", "100.64.0.3", "--count", "1"});
  EXPECT_EQ(o.status, 0) << o.err;
  // A relayed reply prints as relay:<region>. Since the only reply was relayed, the netcheck note
  // follows the summary.
  EXPECT_EQ(o.out,
            "attempt 1: 41.0ms via relay:1 (100.64.0.3)\n"
            "\n1 sent, 1 received, 0% loss\n"
            "rtt min/avg/max = 41.0ms/41.0ms/41.0ms\n"
            "note: every reply came through a relay; run `quelmo netcheck` to see why the direct "
            "path is unavailable\n");
}

// An answer that carries Err is a failed attempt, not a reply at 0 ms.
TEST_F(PingTest, AnswersWithErrAreFailures) {
  SetPings("100.64.0.9", {Json{{"IP", "100.64.0.9"}, {"Err", "timeout"}, {"Type", "disco"}}});
  Outcome o = Run({"ping", "100.64.0.9", "--count=2"});
  EXPECT_EQ(o.status, 1);
  // The one answer carrying Err is printed after "failed:" for both attempts. No rtt line appears
  // because nothing was received.
  EXPECT_EQ(o.out,
            "attempt 1: failed: timeout\n"
            "attempt 2: failed: timeout\n"
            "\n2 sent, 0 received, 100% loss\n");
  // With zero replies the command exits 1 and names the target and the attempt count on standard
  // error.
  EXPECT_EQ(o.err, "quelmo: no reply from 100.64.0.9 in 2 attempts\n");
}

// Latency is built in nanoseconds: Direct(10) gives 10000000, which prints as 10.0ms, and the
// Endpoint appears after "via direct".
Json Direct(int64_t ms) {
  return {{"IP", "100.64.0.5"},
          {"Latency", ms * 1000000},
          {"Endpoint", "203.0.113.45:41641"},
          {"Type", "disco"}};
}
// Relayed answers carry a region ID and no endpoint; region 3 prints as relay:3.
Json Relayed(int64_t ms) {
  return {{"IP", "100.64.0.5"}, {"Latency", ms * 1000000}, {"DERPRegionID", 3}, {"Type", "disco"}};
}
// A lost attempt has Err set and no Latency, so it counts as sent but not received.
const Json kLost = {{"IP", "100.64.0.5"}, {"Err", "timeout waiting for pong"}, {"Type", "disco"}};

// A peer whose attempts mix the paths: failed attempts are only lost replies,
// and the relay note depends on the replies alone.
TEST_F(PingTest, MixedRuns) {
  struct Case {
    const char* name;
    std::vector<Json> answers;
    std::string out;
  };
  // In the first case, replies of 40 and 60 around a loss give 2 of 3 received and 33% loss, with
  // 1/3 truncated in the text. The average is (40+60)/2 = 50ms, and the note appears because both
  // replies were relayed. In the second case, one direct reply is enough to drop the note, and the
  // average is (10+30)/2 = 20ms.
  const Case cases[] = {
      {"relayed around a failure",
       {Relayed(40), kLost, Relayed(60)},
       "attempt 1: 40.0ms via relay:3 (100.64.0.5)\n"
       "attempt 2: failed: timeout waiting for pong\n"
       "attempt 3: 60.0ms via relay:3 (100.64.0.5)\n"
       "\n3 sent, 2 received, 33% loss\n"
       "rtt min/avg/max = 40.0ms/50.0ms/60.0ms\n"
       "note: every reply came through a relay; run `quelmo netcheck` to see why the direct "
       "path is unavailable\n"},
      {"direct, failed, then relayed",
       {Direct(10), kLost, Relayed(30)},
       "attempt 1: 10.0ms via direct 203.0.113.45:41641 (100.64.0.5)\n"
       "attempt 2: failed: timeout waiting for pong\n"
       "attempt 3: 30.0ms via relay:3 (100.64.0.5)\n"
       "\n3 sent, 2 received, 33% loss\n"
       "rtt min/avg/max = 10.0ms/20.0ms/30.0ms\n"},
  };
  for (const Case& c : cases) {
    daemon_.WithState([](quelmo::testing::DaemonState& s) { s.pinged.clear(); });
    SetPings("100.64.0.5", c.answers);
    Outcome o = Run({"ping", "100.64.0.5"});
    EXPECT_EQ(o.status, 0) << c.name << ": " << o.err;
    EXPECT_EQ(o.out, c.out) << c.name;
  }

  daemon_.WithState([](quelmo::testing::DaemonState& s) { s.pinged.clear(); });
  SetPings("100.64.0.5", {Relayed(40), kLost, Relayed(60)});
  // This is the same relayed run as JSON. Latencies stay in nanoseconds, the failed attempt has
  // only Target and Error, and LossPercent keeps the full double of 100/3.
  Outcome o = Run({"ping", "100.64.0.5", "--json"});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out,
            "{\n"
            "  \"Target\": \"100.64.0.5\",\n"
            "  \"Attempts\": [\n"
            "    {\n"
            "      \"Target\": \"100.64.0.5\",\n"
            "      \"Latency\": 40000000,\n"
            "      \"IP\": \"100.64.0.5\",\n"
            "      \"Path\": \"relay:3\"\n"
            "    },\n"
            "    {\n"
            "      \"Target\": \"100.64.0.5\",\n"
            "      \"Error\": \"timeout waiting for pong\"\n"
            "    },\n"
            "    {\n"
            "      \"Target\": \"100.64.0.5\",\n"
            "      \"Latency\": 60000000,\n"
            "      \"IP\": \"100.64.0.5\",\n"
            "      \"Path\": \"relay:3\"\n"
            "    }\n"
            "  ],\n"
            "  \"Sent\": 3,\n"
            "  \"Received\": 2,\n"
            "  \"LossPercent\": 33.333333333333336,\n"
            "  \"Min\": 40000000,\n"
            "  \"Avg\": 50000000,\n"
            "  \"Max\": 60000000\n"
            "}\n");
}

// Whatever latencies the daemon reports, the summary holds min <= avg <= max:
// their sum may not fit in 64 bits, and a reply of 0 is a reply.
TEST_F(PingTest, SummaryOfExtremeLatencies) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  struct Case {
    std::vector<int64_t> latencies;
    int64_t min, avg, max;
  };
  // The average holds even where the sum overflows int64. Two 6e18 values average to 6e18. kMax
  // and 1 give 2^63/2 = 2^62, which equals kMax/2 + 1. kMin and kMax sum to -1 and average to 0,
  // truncating toward zero. 8000000/3 truncates to 2666666, and a latency of 0 is counted as the
  // minimum.
  const Case cases[] = {
      {{6000000000000000000, 6000000000000000000},
       6000000000000000000,
       6000000000000000000,
       6000000000000000000},
      {{kMax, kMax, kMax}, kMax, kMax, kMax},
      {{kMax, 1}, 1, kMax / 2 + 1, kMax},
      {{kMin, kMin}, kMin, kMin, kMin},
      {{kMin, kMax}, kMin, 0, kMax},
      {{5000000, 0, 3000000}, 0, 2666666, 5000000},
      {{-3, -1}, -3, -2, -1},
  };
  for (const Case& c : cases) {
    std::vector<Json> answers;
    // These answers carry only IP and Latency, so they have no path; only the JSON summary is
    // checked.
    for (int64_t ns : c.latencies) answers.push_back({{"IP", "100.64.0.5"}, {"Latency", ns}});
    daemon_.WithState([](quelmo::testing::DaemonState& s) { s.pinged.clear(); });
    SetPings("100.64.0.5", answers);
    // --count equals the number of answers, so each latency belongs to exactly one attempt.
    Outcome o =
        Run({"ping", "100.64.0.5", "--json", "--count=" + std::to_string(c.latencies.size())});
    ASSERT_EQ(o.status, 0) << o.err;
    const Json got = Json::parse(o.out);
    // A missing member reads as 0 and then fails the comparison unless 0 is expected.
    const int64_t min = got.value("Min", int64_t{0});
    const int64_t avg = got.value("Avg", int64_t{0});
    const int64_t max = got.value("Max", int64_t{0});
    EXPECT_EQ(min, c.min) << o.out;
    EXPECT_EQ(avg, c.avg) << o.out;
    EXPECT_EQ(max, c.max) << o.out;
    // These order checks hold in every case, apart from the exact values checked above.
    EXPECT_LE(min, avg) << o.out;
    EXPECT_LE(avg, max) << o.out;
  }
}

TEST_F(PingTest, EachAttemptHasItsOwnDeadline) {
  // The daemon never answers ping requests, so each attempt ends only at its own 150ms deadline.
  daemon_.SetFault("/localapi/ping", Fault::Hang());
  auto start = lib::Clock::now();
  Outcome o = Run({"ping", "100.64.0.2", "--count=2", "--timeout=150ms"});
  // Both attempts together must end within 3 seconds, so neither may wait on the hanging daemon
  // past its timeout.
  EXPECT_LT(lib::Clock::now() - start, std::chrono::seconds(3));
  EXPECT_EQ(o.status, 1);
  // Both requests were sent, so a first attempt that times out does not stop the run.
  EXPECT_EQ(daemon_.log().ForPath("/localapi/ping").size(), 2u);
  EXPECT_NE(o.out.find("attempt 2: failed: "), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("2 sent, 0 received, 100% loss\n"), std::string::npos) << o.out;
}

TEST_F(PingTest, JSONHasOnlyTheSummary) {
  Outcome o = Run({"ping", "100.64.0.2", "--json", "--count=1"});
  EXPECT_EQ(o.status, 0) << o.err;
  // LossPercent prints as 0 for a whole number, and Path joins the route kind with its endpoint.
  EXPECT_EQ(o.out,
            "{\n"
            "  \"Target\": \"100.64.0.2\",\n"
            "  \"Attempts\": [\n"
            "    {\n"
            "      \"Target\": \"100.64.0.2\",\n"
            "      \"Latency\": 3000000,\n"
            "      \"IP\": \"100.64.0.2\",\n"
            "      \"Path\": \"direct 192.0.2.10:41641\"\n"
            "    }\n"
            "  ],\n"
            "  \"Sent\": 1,\n"
            "  \"Received\": 1,\n"
            "  \"LossPercent\": 0,\n"
            "  \"Min\": 3000000,\n"
            "  \"Avg\": 3000000,\n"
            "  \"Max\": 3000000\n"
            "}\n");

  Outcome none = Run({"ping", "100.64.0.77", "--json", "--count=1"});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.out.find("\"Min\""), std::string::npos) << none.out;
  EXPECT_NE(none.out.find("\"LossPercent\": 100\n"), std::string::npos) << none.out;
}

}  // namespace
}  // namespace quelmo::cli
