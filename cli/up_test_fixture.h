// The stand-in daemon and coordination server that the `up` tests join
// through, with a state directory of their own.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/cli.h"
#include "ipn/state/session.h"
#include "lib/context.h"
#include "lib/io.h"
#include "testing/command.h"
#include "testing/fake_control.h"
#include "testing/fake_daemon.h"
#include "testing/registration.h"
#include "testing/temp_dir.h"

namespace quelmo::cli {

using Args = std::vector<std::string>;
using testing::DaemonState;
using testing::Json;

inline constexpr char kAlicePassword[] = "canary-password-Zx81";

using testing::Outcome;

class UpFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(root_.path().empty());
    dir_ = root_.Join("state");
    ASSERT_TRUE(control_.Start().ok());
    ASSERT_TRUE(daemon_.Start().ok());
    url_ = control_.url();
    // A browser approval nobody answers gives up within seconds.
    testing::ControlSettings settings = control_.state().settings();
    settings.device_expires_seconds = 5;
    control_.state().set_settings(settings);
    server_key_ = settings.control_key;
    control_.state().AddAccount("alice", kAlicePassword, /*admin=*/true);
    testing::RegisterThrough(daemon_, control_);
    SetDaemon(Joined());
  }
  // A node registered with the stand-in server and pinned to its key.
  DaemonState Joined() {
    DaemonState s = DaemonState::Default();
    s.info["ControlURL"] = url_;
    s.info["ControlKey"] = server_key_;
    s.prefs["ControlURL"] = url_;
    return s;
  }
  // A machine that never joined; its daemon knows the server but no key.
  DaemonState Fresh() {
    DaemonState s = testing::NeverJoined(Joined());
    s.info["ControlURL"] = url_;
    return s;
  }
  void SetDaemon(DaemonState s) {
    daemon_.WithState([&](DaemonState& d) { d = std::move(s); });
  }

  Outcome Run(const Args& args) {
    Outcome o = testing::RunCommand(args);
    outputs_ += o.out + o.err;
    return o;
  }
  Outcome Up(Args extra = {}) {
    Args args = {"up", "--socket=" + daemon_.address(), "--statedir=" + dir_};
    args.insert(args.end(), extra.begin(), extra.end());
    return Run(args);
  }

  // The bodies of the up requests the daemon received, in order.
  std::vector<Json> UpBodies() {
    std::vector<Json> bodies;
    for (const auto& r : daemon_.log().ForPath("/localapi/up"))
      bodies.push_back(Json::parse(r.body));
    return bodies;
  }
  std::vector<std::string> DaemonPaths() {
    std::vector<std::string> paths;
    for (const auto& r : daemon_.log().All()) paths.push_back(r.method + " " + r.path);
    return paths;
  }
  std::vector<std::string> ControlPaths() {
    std::vector<std::string> paths;
    for (const auto& r : control_.log().All()) paths.push_back(r.method + " " + r.path);
    return paths;
  }

  // A session for alice on the stand-in server, as `quelmo login` leaves it.
  state::Session LogIn() {
    testing::Reply r =
        control_.state().Login({{"username", "alice"}, {"password", kAlicePassword}});
    EXPECT_EQ(r.status, 200);
    state::Session s;
    s.ControlURL = url_;
    s.Token = r.body["token"].get<std::string>();
    s.Account = "alice";
    s.Admin = true;
    EXPECT_TRUE(state::StoreSession(dir_, s).ok());
    return s;
  }
  state::Session StoredSession() {
    auto [s, err] = state::LoadSession(dir_);
    EXPECT_TRUE(err.ok()) << err.message();
    return s;
  }
  std::string SessionText() { return testing::ReadText(state::SessionPath(dir_)); }

  // Approves the next device request in the stand-in as alice, from another
  // thread, the way a person at the approval page would.
  std::thread ApproveNextDevice() {
    return std::thread([this] {
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (std::chrono::steady_clock::now() < until) {
        for (const testing::ControlDevice& d : control_.state().devices()) {
          if (d.status == "waiting" && control_.state().DecideDevice(d.code, "alice", true).ok()) {
            return;
          }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    });
  }

  testing::TempDir root_{"up"};
  std::string dir_;
  std::string url_;
  std::string server_key_;
  std::string outputs_;  // everything every run wrote, for the credential checks
  testing::FakeControl control_;
  testing::FakeDaemon daemon_;
};

}  // namespace quelmo::cli
