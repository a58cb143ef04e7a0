// The stand-in daemon and coordination server as one program, for trying the
// client by hand and for black-box runs. Runs until killed.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/duration.h"
#include "lib/format.h"
#include "testing/fake_control.h"
#include "testing/fake_daemon.h"
#include "testing/fixed_status_daemon.h"
#include "testing/fixtures.h"
#include "testing/inbox_item_flag.h"
#include "testing/plans.h"
#include "testing/registration.h"
#include "testing/stop_signals.h"

namespace {

using quelmo::lib::Error;

struct Options {
  int daemon_port = 0;
  int control_port = 0;
  int peers = -1;  // a generated status of this many peers instead of the office ovrelnet
  // A machine that has yet to join: `quelmo up` registers it through the
  // control stand-in, with a credential that server issued.
  bool fresh = false;
  std::string plan = "standard";
  // --received=NAME:SIZE: a generated file of SIZE bytes in the inbox.
  std::vector<quelmo::testing::InboxItemFlag> received;
  // The daemon's preferences name the control stand-in as the coordination
  // server, so that a health check reaches it.
  bool control_in_prefs = false;
  // How long each probe of a checkup takes: the netcheck and the server's
  // health answer after it, each ping after half of it (a peer is pinged twice).
  quelmo::lib::Duration probe_time{0};
  // In every secret the stand-ins hand out (tokens, credentials, device
  // secrets, the certificate's private key).
  std::string secret_marker;
  // The state directory the daemon reports.
  std::string state_dir;
  // Paths of the control stand-in that read the request and never answer.
  std::vector<std::string> control_hang;
};

// Only loopback addresses are served; the port is what may vary.
Error ParsePort(std::string_view flag, std::string_view address, int& port) {
  constexpr std::string_view kHost = "127.0.0.1:";
  if (address.substr(0, kHost.size()) != kHost) {
    return quelmo::lib::Errorf("%s: want 127.0.0.1:<port>, got %q", flag, address);
  }
  std::string digits(address.substr(kHost.size()));
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos ||
      digits.size() > 5 || std::stoi(digits) > 65535) {
    return quelmo::lib::Errorf("%s: bad port in %q", flag, address);
  }
  port = std::stoi(digits);
  return {};
}

Error Parse(int argc, char** argv, Options& o) {
  std::string daemon = "127.0.0.1:41112";
  std::string control = "127.0.0.1:41113";
  for (int i = 1; i < argc; i++) {
    std::string_view arg = argv[i];
    if (arg.substr(0, 9) == "--daemon=") {
      daemon = std::string(arg.substr(9));
    } else if (arg.substr(0, 10) == "--control=") {
      control = std::string(arg.substr(10));
    } else if (arg.substr(0, 8) == "--peers=") {
      std::string digits(arg.substr(8));
      if (digits.empty() || digits.size() > 6 ||
          digits.find_first_not_of("0123456789") != std::string::npos) {
        return quelmo::lib::Errorf("--peers: bad count in %q", arg);
      }
      o.peers = std::stoi(digits);
    } else if (arg.substr(0, 7) == "--plan=") {
      o.plan = std::string(arg.substr(7));
      if (!quelmo::testing::PlanOf(o.plan))
        return quelmo::lib::Errorf("--plan: unknown kind %q", o.plan);
    } else if (arg == "--fresh") {
      o.fresh = true;
    } else if (arg.substr(0, 11) == "--received=") {
      std::optional<quelmo::testing::InboxItemFlag> item =
          quelmo::testing::ParseInboxItemFlag(arg.substr(11));
      if (!item) return quelmo::lib::Errorf("--received: want NAME:SIZE, got %q", arg);
      o.received.push_back(std::move(*item));
    } else if (arg == "--control-in-prefs") {
      o.control_in_prefs = true;
    } else if (arg.substr(0, 13) == "--probe-time=") {
      auto [d, err] = quelmo::lib::ParseDuration(arg.substr(13));
      if (err || d.count() <= 0)
        return quelmo::lib::Errorf("--probe-time: bad duration in %q", arg);
      o.probe_time = d;
    } else if (arg.substr(0, 16) == "--secret-marker=") {
      o.secret_marker = std::string(arg.substr(16));
    } else if (arg.substr(0, 12) == "--state-dir=") {
      o.state_dir = std::string(arg.substr(12));
    } else if (arg.substr(0, 15) == "--control-hang=") {
      o.control_hang.emplace_back(arg.substr(15));
    } else {
      return quelmo::lib::Errorf(
          "unknown argument %q (flags: --daemon=127.0.0.1:PORT "
          "--control=127.0.0.1:PORT --peers=N --fresh "
          "--plan=personal|standard|premium|legacy|unknown --received=NAME:SIZE "
          "--control-in-prefs --probe-time=DURATION --secret-marker=TEXT --state-dir=PATH "
          "--control-hang=PATH)",
          arg);
    }
  }
  if (Error e = ParsePort("--daemon", daemon, o.daemon_port)) return e;
  return ParsePort("--control", control, o.control_port);
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (Error e = Parse(argc, argv, o)) {
    std::fprintf(stderr, "quelmo-devnet: %s\n", e.message().c_str());
    return 2;
  }
  quelmo::testing::StopSignals stop;

  quelmo::testing::DaemonState state = quelmo::testing::TrialState();
  if (o.fresh) state = quelmo::testing::NeverJoined(std::move(state));
  for (const quelmo::testing::InboxItemFlag& r : o.received) {
    state.pattern_files[r.name] = r.size;
    state.inbox.push_back({{"name", r.name},
                           {"size", r.size},
                           {"from", "phone"},
                           {"received", "2026-01-02T03:04:05Z"}});
  }
  if (!o.secret_marker.empty()) {
    state.cert["keyPEM"] =
        "-----BEGIN PRIVATE KEY-----\n" + o.secret_marker + "\n-----END PRIVATE KEY-----\n";
  }
  if (!o.state_dir.empty()) state.info["StateDir"] = o.state_dir;
  std::unique_ptr<quelmo::testing::FakeDaemon> daemon;
  if (o.peers >= 0) {
    daemon = std::make_unique<quelmo::testing::FixedStatusDaemon>(
        std::move(state), quelmo::testing::LargeStatus(o.peers, quelmo::lib::Time::Now()).dump());
  } else {
    daemon = std::make_unique<quelmo::testing::FakeDaemon>(std::move(state));
  }
  quelmo::testing::ControlSettings settings;
  settings.secret_marker = o.secret_marker;
  quelmo::testing::FakeControl control(settings);
  control.state().set_plan(*quelmo::testing::PlanOf(o.plan));
  if (o.fresh) quelmo::testing::RegisterThrough(*daemon, control);
  if (o.probe_time.count() > 0) {
    daemon->SetFault("/localapi/netcheck", quelmo::testing::Fault::Delay(o.probe_time));
    daemon->SetFault("/localapi/ping", quelmo::testing::Fault::Delay(o.probe_time / 2));
    control.SetFault("/health", quelmo::testing::ControlFault::Delay(o.probe_time));
  }
  for (const std::string& path : o.control_hang) {
    control.SetFault(path, quelmo::testing::ControlFault::Hang());
  }
  if (Error e = daemon->Start(o.daemon_port)) {
    std::fprintf(stderr, "quelmo-devnet: daemon: %s\n", e.message().c_str());
    return 1;
  }
  if (Error e = control.Start(o.control_port)) {
    std::fprintf(stderr, "quelmo-devnet: control: %s\n", e.message().c_str());
    return 1;
  }
  if (o.control_in_prefs) {
    daemon->WithState([&](quelmo::testing::DaemonState& s) {
      s.prefs["ControlURL"] = control.url();
      s.info["ControlURL"] = control.url();
    });
  }
  std::printf("quelmod stand-in listening on %s\n", daemon->address().c_str());
  std::printf("control stand-in listening on http://%s\n", control.address().c_str());
  std::printf("control stand-in key %s\n", control.state().settings().control_key.c_str());
  std::fflush(stdout);

  stop.Wait();
  control.Stop();
  daemon->Stop();
  return 0;
}
