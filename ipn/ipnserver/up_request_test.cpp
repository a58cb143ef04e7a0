/*
 * Checks how UpRequest marshals: Config is always written, even when empty; Prefs is written only
 * when set; and Config's empty fields are left out.
 */
#include "ipn/ipnserver/up_request.h"

#include <gtest/gtest.h>

#include <string>

namespace quelmo::ipnserver {
namespace {

TEST(UpRequest, ConfigAlwaysPrefsWhenPresent) {
  UpRequest req;
  EXPECT_EQ(lib::json::Marshal(req), R"({"Config":{}})");

  // An emplaced Prefs carries its default ControlKey, which marshals as the controlkey: prefix
  // followed by 64 zeros.
  req.Prefs.emplace();
  req.Prefs->WantRunning = true;
  req.Config.ControlURL = "https://ctl.example";
  req.Config.Port = 41641;
  EXPECT_EQ(
      lib::json::Marshal(req),
      R"({"Prefs":{"ControlKey":"controlkey:)" + std::string(64, '0') +
          R"(","WantRunning":true},"Config":{"ControlURL":"https://ctl.example","Port":41641}})");
}

}  // namespace
}  // namespace quelmo::ipnserver
