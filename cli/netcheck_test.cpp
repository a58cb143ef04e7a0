/*
 * Runs the netcheck command against a fake daemon and compares its exact output. The tests cover
 * region ordering and notes, the lines for blocked UDP and a hard NAT, the refusal of stray
 * arguments, and JSON output.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/command.h"
#include "testing/fake_daemon.h"

namespace quelmo::cli {
namespace {

using quelmo::testing::DaemonState;
using quelmo::testing::FakeDaemon;
using quelmo::testing::Json;
using quelmo::testing::Outcome;

class NetcheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(daemon_.Start());
    // No probe time, so the table does not depend on the clock.
    daemon_.WithState([](DaemonState& s) { s.netcheck.erase("CheckedAt"); });
  }

  Outcome Run(std::vector<std::string> args) {
    // Each run reaches the fake daemon through --socket, placed ahead of the test's own arguments.
    args.insert(args.begin(), {"netcheck", "--socket", daemon_.address()});
    return quelmo::testing::RunCommand(args);
  }

  FakeDaemon daemon_;
};

TEST_F(NetcheckTest, TableAndRegionsFastestFirst) {
  daemon_.WithState([](DaemonState& s) {
    // Latencies are in nanoseconds, so 12000000 prints as 12.0ms. Regions 1 and 4 tie and keep
    // number order, and region 3's error replaces any note. Region 9 has only an error, so no row
    // appears for it.
    s.netcheck["RegionLatency"] = {
        {"1", 12000000}, {"2", 48000000}, {"3", 90000000}, {"4", 12000000}};
    s.netcheck["Errors"] = {{"3", "no answer"}, {"9", "only an error"}};
  });
  Outcome o = Run({});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out,
            "udp:              reachable\n"
            "public address:   198.51.100.7:41641\n"
            "nat mapping:      endpoint-independent (hole punching should work)\n"
            "local endpoints:  192.168.1.20:41641, [fd00::20]:41641\n"
            "preferred relay:  1\n"
            "\nrelay regions, fastest first:\n"
            "REGION  LATENCY  NOTE\n"
            "1       12.0ms   preferred\n"
            "4       12.0ms   \n"
            "2       48.0ms   \n"
            "3       90.0ms   unreachable: no answer\n");
}

TEST_F(NetcheckTest, BlockedUDPHardNATAndNoRelays) {
  daemon_.WithState([](DaemonState& s) {
    // The whole report is replaced, so RegionLatency is absent and the no-relay line ends the
    // output. UDPv6 is set, but only UDPv4 is shown.
    s.netcheck = {{"UDPv4", false},
                  {"UDPv6", true},
                  {"MappingVariesByDestIP", true},
                  {"PublicV4", ""},
                  {"LocalEndpoints", Json::array()},
                  {"PreferredDERP", 0}};
  });
  Outcome o = Run({});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(
      o.out,
      "udp:              blocked: every path will go through a relay\n"
      "public address:   -\n"
      "nat mapping:      endpoint-dependent (a hard NAT: peers cannot be told where to send)\n"
      "local endpoints:  -\n"
      "\nno relay regions answered; without a relay there is no fallback path\n");
}

TEST_F(NetcheckTest, ArgumentsAndJSON) {
  Outcome o = Run({"extra", "--json"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "quelmo: netcheck takes no arguments, got \"extra\"\n");
  // The stray argument is refused before any report is requested from the daemon.
  EXPECT_TRUE(daemon_.log().ForPath("/localapi/netcheck").empty());

  o = Run({"--json"});
  EXPECT_EQ(o.status, 0) << o.err;
  Json got = Json::parse(o.out);
  EXPECT_EQ(got["PublicV4"], "198.51.100.7:41641");
  // The JSON carries the daemon's error strings unchanged, taken from the fake's default state.
  EXPECT_EQ(got["Errors"]["3"], "no answer from the relay within 5s");
}

}  // namespace
}  // namespace quelmo::cli
