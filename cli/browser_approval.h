// Having a machine without an account session approved from a browser: the
// device code, the instructions printed for the person approving, and the
// wait for their decision.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "cli/cli.h"
#include "control/accounts/accounts.h"
#include "lib/context.h"
#include "lib/duration.h"
#include "lib/error.h"

namespace quelmo::cli {

// The time source of the approval wait, so that minutes of polling can be
// played through without waiting for them.
struct DeviceClock {
  std::function<lib::Clock::time_point()> now;
  // Pauses for d; the context's error when it ends first.
  std::function<lib::Error(const lib::Context&, lib::Duration)> sleep;

  static DeviceClock Real();
};

// The outcome of an approval: the node credential (never printed) and the
// user name of the approver, empty when the server named none.
struct DeviceApproval {
  std::string credential;
  std::string approver;
};

lib::Result<DeviceApproval> DeviceAuthorization(Env& e, const lib::Context& ctx,
                                                std::string_view url, std::string_view machine_key,
                                                std::string_view hostname, bool json,
                                                const DeviceClock& clock);

void PrintDeviceInstructions(Env& e, const accounts::DeviceAuth& auth, std::string_view machine_key,
                             std::string_view hostname, bool json);

lib::Result<DeviceApproval> WaitForDeviceApproval(Env& e, const lib::Context& ctx,
                                                  accounts::Client& client,
                                                  const accounts::DeviceAuth& auth, bool json,
                                                  const DeviceClock& clock);

// The server's interval within the bounds this client polls at.
lib::Duration PollInterval(lib::Duration server);

// Refusals that retrying cannot change.
bool PermanentPollError(const lib::Error& err);

// The short form of a machine key the approval page shows; empty when the
// text is not a machine key.
std::string DeviceFingerprint(std::string_view machine_key);

// A wait in whole seconds ("45s", "10m0s"); "0s" below one nanosecond.
std::string FormatWait(lib::Duration d);

}  // namespace quelmo::cli
