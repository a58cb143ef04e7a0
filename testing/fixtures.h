// Statuses as a running daemon reports them, for tests and quelmo-devnet: a
// small office ovrelnet in every life-cycle state, and large generated ones.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "lib/time.h"
#include "testing/fake_daemon.h"

namespace quelmo::testing {

// "nodekey:" and 64 hex digits made from n; different n give different keys.
std::string NodeKeyText(uint64_t n);

// How the exit node of the office ovrelnet looks.
enum class ExitNodeCase { kNone, kOnline, kOffline, kUnapproved };

// The office ovrelnet seen from "laptop", with handshakes and last-seen times
// counted back from now. Peers: nas (direct, active, tagged), phone (relayed,
// active, IPv4 and IPv6), hk-gateway (the exit node in use), build-runner
// (relayed, idle, exit option, two tags), ipad (relay known, never
// handshaken), lab-v6 (IPv6 only, direct), printer-bridge (no OS, no address),
// desk (offline) and a host-name-less media box (offline, never seen).
Json OfficeStatus(lib::Time now, std::string_view backend_state = "Running", bool tun = true,
                  ExitNodeCase exit = ExitNodeCase::kOnline);

// A ping answer for the peers of OfficeStatus, by address: nas, lab-v6 and
// hk-gateway answer directly, phone and ipad through a relay, build-runner
// through a relay slowly (1.3 s), desk with an error; printer-bridge has no
// address and the media box none either.
std::map<std::string, std::vector<Json>> OfficePings();

// DaemonState::Default() with the office status and its pings.
DaemonState OfficeState();

// OfficeState as a trial ovrelnet shows it: an inbox holding a file and a
// text from phone, and as file targets nas (direct), phone (relayed) and desk
// (offline).
DaemonState TrialState();

// A running node with n generated peers, for benchmarks.
Json LargeStatus(int n, lib::Time now);

}  // namespace quelmo::testing
