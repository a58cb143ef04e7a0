/*
 * Tests pin the JSON text of the ovrelcfg records. Each test builds or decodes a record through
 * lib::json and compares exact strings, so member order, omit-empty behaviour and key spelling are
 * all fixed by these expectations. The Node cases cover display-name trimming, the members a
 * default Node always writes, a full round trip that must reproduce its input byte for byte, and
 * the error text on bad input. The Ping and UpdateJob cases cover omitted members, nanosecond
 * durations and lower-case keys.
 */
#include <gtest/gtest.h>

#include <string>

#include "lib/json/decode.h"
#include "types/ovrelcfg/node.h"
#include "types/ovrelcfg/ping.h"
#include "types/ovrelcfg/update_job.h"

namespace quelmo::ovrelcfg {
namespace {

// DisplayName keeps the text before the first dot, so "a.b.c" gives "a" and a name that starts
// with a dot, such as ".lan.", gives an empty result.
TEST(Node, DisplayName) {
  struct Case {
    const char* name;
    const char* want;
  };
  const Case cases[] = {
      {"nas.lan.", "nas"}, {"nas.", "nas"}, {"nas", "nas"}, {"a.b.c", "a"}, {"", ""}, {".lan.", ""},
  };
  for (const Case& c : cases) {
    Node n;
    n.Name = c.name;
    EXPECT_EQ(n.DisplayName(), c.want) << c.name;
  }
}

// The expected key strings below are a prefix followed by 64 '0' characters, as a default Node
// writes them.
const std::string kZeros(64, '0');

TEST(Node, MinimalNodeWritesOnlyTheAlwaysWrittenMembers) {
  Node n;
  EXPECT_EQ(lib::json::Marshal(n),
            R"({"ID":0,"StableID":"","Name":"","User":0,"Key":"nodekey:)" + kZeros +
                R"(","Machine":"mkey:)" + kZeros + R"(","DiscoKey":"discokey:)" + kZeros +
                R"(","Addresses":null,"Created":"0001-01-01T00:00:00Z","Online":null})");
  // Addresses is written as null while unset and as [] once emplaced, so an absent list and an
  // empty list stay distinguishable.
  n.Addresses.emplace();
  EXPECT_NE(lib::json::Marshal(n).find(R"("Addresses":[])"), std::string::npos);
}

// Re-marshalling must return the input text unchanged, so fractional seconds, non-UTC offsets,
// nested Hostinfo and member order all have to survive a decode.
TEST(Node, FullNodeRoundTrips) {
  const std::string text =
      R"({"ID":42,"StableID":"nStable1","Name":"nas.lan.","User":7,"Key":"nodekey:)" + kZeros +
      R"(","KeySignature":"AQID","KeyExpiry":"2027-01-01T00:00:00+08:00","Machine":"mkey:)" +
      kZeros + R"(","DiscoKey":"discokey:)" + kZeros +
      R"(","Addresses":["100.64.0.1/32","fd7a::1/128"],"AllowedIPs":["100.64.0.1/32","10.0.0.0/8"],)"
      R"("Endpoints":["192.0.2.1:41641"],"HomeDERP":3,"Hostinfo":{"IPNVersion":"1.2.3",)"
      R"("Hostname":"nas","OS":"linux","OSVersion":"6.1","Arch":"amd64","GoVersion":"go1.22",)"
      R"("DeviceModel":"box","Services":[{"Proto":"tcp","Port":22,"HostName":"nas",)"
      R"("Service":"ssh","FQDN":"nas.lan.","Comment":""}],"NetInfo":{"MappingVariesByDestIP":false,)"
      R"("WorkingUDP":true,"WorkingIPv6":true,"WorkingICMPv4":true,"HavePortMap":true,"UPnP":true,)"
      R"("PMP":true,"PCP":true,"PreferredDERP":2,"DERPLatency":{"1-v4":0.012,"2-v4":0.0051}},)"
      R"("Package":"deb","RoutableIPs":["10.0.0.0/8"],"ExitNodeSelection":true},)"
      R"("Created":"2026-03-01T10:00:00.5Z","Capabilities":["https"],"Tags":["tag:server"],)"
      R"("Online":true,"LastSeen":"2026-03-01T11:00:00-05:00","Expired":true,)"
      R"("MachineAuthorized":true,"IsExitNode":true})";
  Node n;
  ASSERT_FALSE(lib::json::Unmarshal(text, n));
  EXPECT_EQ(n.ID, 42);
  EXPECT_EQ(n.KeySignature.data, (std::vector<uint8_t>{1, 2, 3}));
  ASSERT_TRUE(n.KeyExpiry.has_value());
  // The "+08:00" suffix is kept as an offset of 8 * 3600 = 28800 seconds rather than being folded
  // into UTC.
  EXPECT_EQ(n.KeyExpiry->Offset(), 8 * 3600);
  ASSERT_TRUE(n.Hostinfo && n.Hostinfo->NetInfo);
  EXPECT_EQ(n.Hostinfo->Services.at(0).Service, "ssh");
  EXPECT_EQ(n.Hostinfo->NetInfo->DERPLatency.at("2-v4"), 0.0051);
  EXPECT_EQ(n.Online, opt::Bool::Of(true));
  EXPECT_EQ(lib::json::Marshal(n), text);
}

// A failing member's error is prefixed with its key. A malformed KeySignature and a quoted number
// also fail, while differently cased keys and unknown keys do not.
TEST(Node, DecodingErrorsNameTheMember) {
  Node n;
  EXPECT_EQ(lib::json::Unmarshal(R"({"Addresses":["10.0.0.0/33"]})", n).message(),
            R"(Addresses: netip.ParsePrefix("10.0.0.0/33"): prefix length out of range)");
  EXPECT_TRUE(lib::json::Unmarshal(R"({"KeySignature":"@@"})", n));
  EXPECT_TRUE(lib::json::Unmarshal(R"({"ID":"42"})", n));
  // Keys are matched without regard to case; unknown ones are ignored.
  ASSERT_FALSE(lib::json::Unmarshal(R"({"stableid":"x","Whatever":[1]})", n));
  EXPECT_EQ(n.StableID, "x");
}

TEST(Ping, RequestAndResultMembers) {
  PingRequest req;
  req.Type = "disco";
  req.IP = "10.0.0.5";
  // With only IP and Type set, URL, Timeout and Size are left out because they are empty or zero.
  EXPECT_EQ(lib::json::Marshal(req), R"({"IP":"10.0.0.5","Type":"disco"})");
  req.IP.clear();
  req.URL = "gateway";
  req.Timeout = std::chrono::seconds(2);
  req.Size = 100;
  // Timeout is written as integer nanoseconds, so 2 s becomes 2000000000.
  EXPECT_EQ(lib::json::Marshal(req),
            R"({"URL":"gateway","Type":"disco","Timeout":2000000000,"Size":100})");

  PingResult res;
  ASSERT_FALSE(lib::json::Unmarshal(
      R"({"IP":"100.64.0.2","Latency":1234567,"DERPRegionID":3,"Type":"disco"})", res));
  EXPECT_EQ(res.Latency, std::chrono::nanoseconds(1234567));
  EXPECT_EQ(res.DERPRegionID, 3);
  // Err and Endpoint are empty, so they stay omitted when the result is re-encoded.
  EXPECT_EQ(lib::json::Marshal(res),
            R"({"IP":"100.64.0.2","Latency":1234567,"DERPRegionID":3,"Type":"disco"})");
  // Latency must be a JSON number; a duration string such as "1ms" is rejected.
  EXPECT_TRUE(lib::json::Unmarshal(R"({"Latency":"1ms"})", res));
}

// Decoding accepts "ID" because key matching ignores case, but Marshal writes it back as "id".
// Message is empty and is therefore omitted.
TEST(UpdateJob, LowerCaseKeys) {
  UpdateJob job;
  ASSERT_FALSE(lib::json::Unmarshal(
      R"({"ID":"u1","nodeID":9,"target":"0.2.0","state":"running",)"
      R"("created":"2026-03-01T10:00:00Z","updated":"2026-03-01T10:00:05.25Z"})",
      job));
  EXPECT_EQ(job.ID, "u1");
  EXPECT_EQ(lib::json::Marshal(job),
            R"({"id":"u1","nodeID":9,"target":"0.2.0","state":"running",)"
            R"("created":"2026-03-01T10:00:00Z","updated":"2026-03-01T10:00:05.25Z"})");
}

}  // namespace
}  // namespace quelmo::ovrelcfg
