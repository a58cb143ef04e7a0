#include "net/netcheck/report.h"

#include <gtest/gtest.h>

#include <string>

#include "lib/json/decode.h"

namespace quelmo::netcheck {
namespace {

TEST(Report, EveryMemberIsWritten) {
  Report r;
  EXPECT_EQ(lib::json::Marshal(r),
            R"({"UDPv4":false,"UDPv6":false,"MappingVariesByDestIP":false,"PublicV4":"",)"
            R"("PublicV6":"","LocalEndpoints":null,"PreferredDERP":0,"RegionLatency":null,)"
            R"("Errors":null,"CheckedAt":"0001-01-01T00:00:00Z"})");

  // Region IDs are object keys, in the order of their texts ("10" before "9").
  const std::string text =
      R"({"UDPv4":true,"UDPv6":true,"MappingVariesByDestIP":true,"PublicV4":"192.0.2.1:41641",)"
      R"("PublicV6":"[2001:db8::1]:41641","LocalEndpoints":["10.0.0.2:41641","[fe80::1%eth0]:41641"],)"
      R"("PreferredDERP":9,"RegionLatency":{"10":2000000,"9":1500000},"Errors":{"3":"timeout"},)"
      R"("CheckedAt":"2026-03-01T10:00:00.25+08:00"})";
  ASSERT_FALSE(lib::json::Unmarshal(text, r));
  EXPECT_EQ(r.PublicV6.port(), 41641);
  ASSERT_TRUE(r.RegionLatency.has_value());
  EXPECT_EQ(r.RegionLatency->at(9), std::chrono::microseconds(1500));
  EXPECT_EQ(r.Errors->at(3), "timeout");
  EXPECT_EQ(lib::json::Marshal(r), text);

  // Empty and absent lists and maps stay apart.
  ASSERT_FALSE(lib::json::Unmarshal(R"({"LocalEndpoints":[],"RegionLatency":{},"Errors":null})",
                                    r = Report()));
  EXPECT_NE(lib::json::Marshal(r).find(
                R"("LocalEndpoints":[],"PreferredDERP":0,"RegionLatency":{},"Errors":null)"),
            std::string::npos);
}

TEST(Report, DecodingErrors) {
  Report r;
  EXPECT_EQ(lib::json::Unmarshal(R"({"PublicV4":"192.0.2.1"})", r).message(),
            "PublicV4: not an ip:port");
  EXPECT_TRUE(lib::json::Unmarshal(R"({"RegionLatency":{"x":1}})", r));
  EXPECT_TRUE(lib::json::Unmarshal(R"({"RegionLatency":{"1":"1ms"}})", r));
}

}  // namespace
}  // namespace quelmo::netcheck
