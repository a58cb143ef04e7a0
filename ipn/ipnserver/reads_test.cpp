#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>

#include "ipn/ipnserver/client.h"
#include "ipn/ipnserver/client_test_fixture.h"
#include "testing/fake_daemon.h"

namespace quelmo::ipnserver {
namespace {

using quelmo::testing::Json;

// Each read is bounded: a stand-in that stops answering fails the test, not the run.
class ReadsTest : public ClientTest {
 protected:
  // The constructor body runs after ClientTest's members are built and before SetUp, so the
  // 10-second deadline replaces the background context for every call in the test.
  ReadsTest() { ctx_ = lib::WithTimeout(lib::Context::Background(), std::chrono::seconds(10)); }
};

TEST_F(ReadsTest, TypedReadsDecodeTheirAnswers) {
  lib::Result<ipn::Status> st = client_.Status(ctx_);
  ASSERT_FALSE(st.err) << st.err.message();
  EXPECT_EQ(st.value.BackendState, ipn::kRunning);
  ASSERT_TRUE(st.value.Self.has_value());
  EXPECT_EQ(st.value.Self->Name, "laptop.ovrel.example.");
  EXPECT_EQ(st.value.Peer.size(), 2u);

  lib::Result<ipn::Prefs> prefs = client_.Prefs(ctx_);
  ASSERT_FALSE(prefs.err) << prefs.err.message();
  EXPECT_EQ(prefs.value.ControlURL, "https://control.ovrel.example");
  EXPECT_TRUE(prefs.value.WantRunning);

  lib::Result<netcheck::Report> report = client_.Netcheck(ctx_);
  ASSERT_FALSE(report.err) << report.err.message();
  EXPECT_EQ(report.value.PreferredDERP, 1);

  for (const char* path : {"/localapi/status", "/localapi/prefs", "/localapi/netcheck"}) {
    auto requests = daemon_.log().ForPath(path);
    ASSERT_EQ(requests.size(), 1u) << path;
    EXPECT_EQ(requests[0].method, "GET") << path;
  }
}

// A daemon that has never been set up answers null: none for the reader that
// asks, the defaults for the one that needs preferences to change.
TEST_F(ReadsTest, PrefsOfADaemonThatHoldsNone) {
  lib::Result<std::optional<ipn::Prefs>> stored = client_.StoredPrefs(ctx_);
  ASSERT_FALSE(stored.err) << stored.err.message();
  ASSERT_TRUE(stored.value.has_value());
  EXPECT_EQ(stored.value->ControlURL, "https://control.ovrel.example");

  daemon_.WithState([](quelmo::testing::DaemonState& s) { s.prefs = nullptr; });
  stored = client_.StoredPrefs(ctx_);
  ASSERT_FALSE(stored.err) << stored.err.message();
  EXPECT_FALSE(stored.value.has_value());
  lib::Result<ipn::Prefs> prefs = client_.Prefs(ctx_);
  ASSERT_FALSE(prefs.err) << prefs.err.message();
  // Comparing the marshalled JSON checks every field against the defaults without relying on Prefs
  // having an equality operator.
  EXPECT_EQ(lib::json::Marshal(prefs.value), lib::json::Marshal(ipn::Prefs{}));
}

TEST_F(ReadsTest, PingNamesAnAddressIPAndAnythingElseURL) {
  struct Case {
    std::string target;
    const char* key;
  };
  const Case cases[] = {
      {"100.64.0.3", "IP"}, {" 10.0.0.5", "IP"},     {"fd7a:115c:a1e0::2", "IP"},
      {"gateway", "URL"},   {"100.64.0.256", "URL"}, {"http://100.64.0.3:80", "URL"},
  };
  for (const Case& c : cases) {
    // The log is cleared before each case so that it holds only this case's ping.
    daemon_.log().Clear();
    lib::Result<ovrelcfg::PingResult> r = client_.Ping(ctx_, c.target);
    ASSERT_FALSE(r.err) << c.target << ": " << r.err.message();
    auto requests = daemon_.log().ForPath("/localapi/ping");
    ASSERT_EQ(requests.size(), 1u) << c.target;
    EXPECT_EQ(requests[0].method, "POST");
    Json body = Json::parse(requests[0].body);
    // The body must hold exactly Type and one of IP or URL, carrying the target as given.
    Json want = {{"Type", "disco"}, {c.key, c.target}};
    EXPECT_EQ(body, want) << c.target;
  }
  lib::Result<ovrelcfg::PingResult> relayed = client_.Ping(ctx_, "100.64.0.3");
  ASSERT_FALSE(relayed.err);
  EXPECT_EQ(relayed.value.Latency, std::chrono::milliseconds(41));
  EXPECT_EQ(relayed.value.DERPRegionID, 1);
  EXPECT_EQ(relayed.value.Err, "");
}

}  // namespace
}  // namespace quelmo::ipnserver
