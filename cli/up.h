// Joining the ovrelnet: `up` and `down`.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "buildinfo.h"
#include "cli/browser_approval.h"
#include "cli/cli.h"
#include "ipn/ipnserver/client.h"
#include "lib/context.h"
#include "lib/duration.h"
#include "lib/error.h"
#include "types/ipn/status.h"

namespace quelmo::cli {

// The values of up's flags, and which of them were on the command line.
struct UpOptions {
  std::string socket;
  std::string state_dir;
  std::string control_url;
  std::string control_key;
  bool trust_server_info = false;
  std::string auth_key;
  std::string username;
  std::string password;
  bool register_account = false;
  std::string invite;
  std::string hostname;
  std::string advertise_routes;
  bool advertise_exit_node = false;
  bool accept_routes = false;
  std::string exit_node;
  bool shields_up = false;
  std::string tun = "auto";
  uint64_t port = 0;
  lib::Duration timeout = std::chrono::seconds(30);
  bool json = false;

  // The flag set, to ask which flags were given explicitly.
  const lib::flag::FlagSet* flags = nullptr;
  bool IsSet(std::string_view flag) const { return flags != nullptr && flags->IsSet(flag); }

  // Not flags: the server this build trusts without being told, its key, and
  // the clock of the approval wait. Tests point them elsewhere.
  std::string default_control_url = buildinfo::kDefaultControlURL;
  std::string official_control_key = buildinfo::kOfficialControlKey;
  DeviceClock clock = DeviceClock::Real();
};

lib::Error RunUp(Env& e, const lib::Context& ctx, const UpOptions& opts,
                 const std::vector<std::string>& args);

lib::Error CheckTUNMode(std::string_view mode);

// Polls the status until Running, a state that needs someone else, or the
// timeout. Only Running comes back as a status; every other end is an error
// alone: the node needs a login or an administrator's approval, the timeout
// passed (the error names the last state read and its health messages), or a
// read failed. A read cut short by the timeout, once a status was read, counts
// as the timeout. A timeout of zero or less still reads the status once.
lib::Result<std::optional<ipn::Status>> WaitForRunning(const lib::Context& ctx,
                                                       const ipnserver::Client& client,
                                                       lib::Duration timeout);

void PrintNodeSummary(Env& e, const ipn::Status& st);

// The host part of a URL ("https://user@host:443/path" gives "host"); the
// text itself when it is not a URL.
std::string URLHost(std::string_view url);

}  // namespace quelmo::cli
