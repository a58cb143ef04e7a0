#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ipn/ipnserver/client.h"
#include "ipn/ipnserver/client_test_fixture.h"
#include "testing/fake_daemon.h"

namespace quelmo::ipnserver {
namespace {

using quelmo::testing::DaemonState;

TEST_F(ClientTest, CertWithoutOrWithTheKey) {
  lib::Result<CertInfo> cert = client_.Cert(ctx_);
  ASSERT_FALSE(cert.err) << cert.err.message();
  EXPECT_EQ(cert.value.Name, "laptop.ovrel.example");
  EXPECT_EQ(cert.value.NotAfter.FormatRFC3339(), "2030-01-01T00:00:00Z");
  EXPECT_FALSE(cert.value.CertPEM.empty());
  EXPECT_EQ(cert.value.KeyPEM, "");

  lib::Result<CertInfo> both = client_.CertAndKey(ctx_);
  ASSERT_FALSE(both.err) << both.err.message();
  EXPECT_EQ(both.value.KeyPEM,
            "-----BEGIN PRIVATE KEY-----\nstand-in\n-----END PRIVATE KEY-----\n");

  auto sent = daemon_.log().ForPath("/localapi/cert");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].query, "");
  EXPECT_EQ(sent[1].query, "key=1");

  // Files written from such an answer would be empty.
  for (const char* missing : {"keyPEM", "certPEM"}) {
    daemon_.WithState([&](DaemonState& s) {
      s.cert = DaemonState::Default().cert;
      s.cert.erase(missing);
    });
    EXPECT_EQ(client_.CertAndKey(ctx_).err.message(),
              "quelmod: /localapi/cert answered without a certificate or key")
        << missing;
  }
}

TEST_F(ClientTest, ServePublishesAndRemoves) {
  lib::Result<std::vector<ServeEntry>> list = client_.ServeStatus(ctx_);
  ASSERT_FALSE(list.err) << list.err.message();
  EXPECT_TRUE(list.value.empty());

  list = client_.Serve(ctx_, {443, "http://127.0.0.1:3000", "相册"});
  ASSERT_FALSE(list.err) << list.err.message();
  ASSERT_EQ(list.value.size(), 1u);
  EXPECT_EQ(list.value[0].Port, 443);
  EXPECT_EQ(list.value[0].Target, "http://127.0.0.1:3000");
  EXPECT_EQ(list.value[0].Name, "相册");
  EXPECT_EQ(client_.ServeStatus(ctx_).value.size(), 1u);

  list = client_.Serve(ctx_, {443, "", ""});
  ASSERT_FALSE(list.err) << list.err.message();
  EXPECT_TRUE(list.value.empty());

  auto sent = daemon_.log().ForPath("/localapi/serve");
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(sent[0].method, "GET");
  EXPECT_EQ(sent[1].method, "POST");
  EXPECT_EQ(sent[1].body, R"({"port":443,"target":"http://127.0.0.1:3000","name":"相册"})");
  EXPECT_EQ(sent[3].body, R"({"port":443,"target":""})");
}

}  // namespace
}  // namespace quelmo::ipnserver
