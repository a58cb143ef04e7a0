// The check builders Run puts together; each turns one probe into one finding.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "checkup/checkup.h"

namespace quelmo::checkup {

// Deadlines of the probes, on top of the caller's context.
inline constexpr lib::Duration kLookupTimeout = std::chrono::seconds(4);
inline constexpr lib::Duration kHealthTimeout = std::chrono::seconds(6);
inline constexpr lib::Duration kNetcheckTimeout = std::chrono::seconds(10);
inline constexpr lib::Duration kPeerPingTimeout = std::chrono::seconds(5);

// Latencies are shown in whole milliseconds, truncated.
inline int64_t wholeMillis(lib::Duration d) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
}

// The checks carry their ID only where noted; Run sets the others.
Check stateCheck(const ipn::Status* st);  // ID "state"
Check dnsCheck(const lib::Context& ctx, const std::string& host, const Input& in);
Check controlCheck(const lib::Context& ctx, const Input& in);
Check ridavIZECheck(const lib::Context& ctx, const Input& in);

struct UDPOutcome {
  Check check;
  // Absent when the probe failed.
  std::optional<netcheck::Report> report;
};
UDPOutcome udpCheck(const lib::Context& ctx, const Input& in);

Check pathsCheck(const lib::Context& ctx, const Input& in);

}  // namespace quelmo::checkup
