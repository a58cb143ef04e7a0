#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ipn/ipnserver/client.h"
#include "ipn/ipnserver/client_test_fixture.h"
#include "testing/fake_daemon.h"

namespace quelmo::ipnserver {
namespace {

using quelmo::testing::Fault;

TEST_F(ClientTest, NodeChangesAreAcknowledgedPosts) {
  UpRequest up;
  up.Prefs.emplace();
  up.Prefs->WantRunning = true;
  up.Config.AuthKey = "quelmokey-1";
  ipn::Prefs prefs;
  prefs.Hostname = "desk";
  clientsettings::Patch patch;
  patch.AcceptDNS = false;
  struct Case {
    std::string path;
    std::function<lib::Error()> call;
    std::string body;
  } cases[] = {
      {"/localapi/up", [&] { return client_.Up(ctx_, up); },
       R"({"Prefs":{"ControlKey":"controlkey:)" + std::string(64, '0') +
           R"(","WantRunning":true},"Config":{"AuthKey":"quelmokey-1"}})"},
      {"/localapi/down", [&] { return client_.Down(ctx_); }, ""},
      {"/localapi/logout", [&] { return client_.Logout(ctx_); }, ""},
      {"/localapi/set-prefs", [&] { return client_.SetPrefs(ctx_, prefs); },
       R"({"ControlKey":"controlkey:)" + std::string(64, '0') + R"(","Hostname":"desk"})"},
      {"/localapi/settings", [&] { return client_.PatchSettings(ctx_, patch); },
       R"({"acceptDNS":false})"},
      {"/localapi/update", [&] { return client_.Update(ctx_); }, ""},
  };
  for (const Case& c : cases) {
    daemon_.ClearFaults();
    daemon_.log().Clear();
    lib::Error err = c.call();
    EXPECT_FALSE(err) << c.path << ": " << err.message();
    auto sent = daemon_.log().All();
    ASSERT_EQ(sent.size(), 1u) << c.path;
    EXPECT_EQ(sent[0].method, "POST");
    EXPECT_EQ(sent[0].path, c.path);
    EXPECT_EQ(sent[0].body, c.body) << c.path;

    // An acknowledgement that says no is the error, word for word.
    daemon_.SetFault(c.path, Fault::AckError(200, "refused"));
    EXPECT_EQ(c.call().message(), "refused") << c.path;
  }
}

}  // namespace
}  // namespace quelmo::ipnserver
