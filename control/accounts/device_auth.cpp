/*
 * Runs the device authorization flow against the accounts server. StartDeviceAuth checks that the
 * machine key and hostname are not blank, posts them with the other machine details to
 * /api/device/start, and rejects answers missing the code, device secret or verification URL.
 * PollDeviceAuth posts the device secret to /api/device/poll and accepts only the four known
 * statuses. The caller must call StartDeviceAuth first, because polling needs the device secret it
 * returns. Both methods convert second counts with lib::SaturatingSeconds and return the results
 * in accounts types.
 */
#include <chrono>
#include <string>

#include "control/accounts/accounts.h"
#include "lib/format.h"
#include "lib/json/codec.h"
#include "lib/strings.h"

namespace quelmo::accounts {

namespace {

// The start request sends all six fields every time; os, arch, version and description go out
// empty if the caller passes them empty.
struct deviceStartRequest {
  std::string machineKey;
  std::string hostname;
  std::string os;
  std::string arch;
  std::string version;
  std::string description;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("machineKey", s.machineKey);
    v("hostname", s.hostname);
    v("os", s.os);
    v("arch", s.arch);
    v("version", s.version);
    v("description", s.description);
  }
};

// Start answer as decoded: the three strings are checked after the call, while the two counts
// default to zero when the server leaves them out.
struct deviceAuthWire {
  std::string Code;
  std::string DeviceSecret;
  std::string VerificationURL;
  int64_t ExpiresInSeconds = 0;
  int64_t IntervalSeconds = 0;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("code", s.Code);
    v("deviceSecret", s.DeviceSecret);
    v("verificationUrl", s.VerificationURL);
    v("expiresInSeconds", s.ExpiresInSeconds);
    v("intervalSeconds", s.IntervalSeconds);
  }
};

struct devicePollRequest {
  std::string deviceSecret;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("deviceSecret", s.deviceSecret);
  }
};

// Only "status" is always written when encoding; the other members are omitted when empty, and on
// decoding they keep their defaults (empty string, zero, no Account) when absent.
struct devicePollWire {
  std::string Status;
  std::string Message;
  int64_t ExpiresInSeconds = 0;
  std::string AuthKey;
  std::optional<accounts::Account> Account;
  std::string MachineKey;
  std::string Hostname;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("status", s.Status);
    v("message", s.Message, kOmitEmpty);
    v("expiresInSeconds", s.ExpiresInSeconds, kOmitEmpty);
    v("authKey", s.AuthKey, kOmitEmpty);
    v("account", s.Account, kOmitEmpty);
    v("machineKey", s.MachineKey, kOmitEmpty);
    v("hostname", s.Hostname, kOmitEmpty);
  }
};

// A value of only whitespace counts as missing, so a hostname of "  " is refused just like an
// empty one.
bool blank(std::string_view s) { return lib::TrimSpace(s).empty(); }

}  // namespace

lib::Result<accounts::DeviceAuth> Client::StartDeviceAuth(
    const lib::Context& ctx, std::string_view machine_key, std::string_view hostname,
    std::string_view os, std::string_view arch, std::string_view version,
    std::string_view description) {
  if (blank(machine_key)) {
    return {{},
            lib::Error::New("accounts: a device authorization needs the machine key the node "
                            "will register with")};
  }
  if (blank(hostname)) {
    return {{},
            lib::Error::New("accounts: a device authorization needs the machine's hostname, "
                            "which is what the person approving it recognises")};
  }
  // Only the machine key and hostname were checked above; the rest are passed on as given.
  deviceStartRequest req{std::string(machine_key), std::string(hostname), std::string(os),
                         std::string(arch),        std::string(version),  std::string(description)};
  deviceAuthWire wire;
  if (lib::Error e =
          Do(ctx, "POST", "/api/device/start", lib::json::Marshal(req), decodeInto(&wire))) {
    return {{}, e};
  }
  // Without these three the caller could not show the code and URL to a person or poll afterwards,
  // so a partial answer is an error rather than a result.
  if (wire.Code.empty() || wire.DeviceSecret.empty() || wire.VerificationURL.empty()) {
    return {{},
            lib::Error::New("accounts: the server returned an incomplete device authorization")};
  }
  // Zero stays zero: defaults and bounds are the caller's.
  return {accounts::DeviceAuth{std::move(wire.Code), std::move(wire.DeviceSecret),
                               std::move(wire.VerificationURL),
                               lib::SaturatingSeconds(wire.ExpiresInSeconds),
                               lib::SaturatingSeconds(wire.IntervalSeconds)},
          {}};
}

lib::Result<accounts::DeviceAuthResult> Client::PollDeviceAuth(const lib::Context& ctx,
                                                               std::string_view device_secret) {
  if (blank(device_secret)) {
    return {{}, lib::Error::New("accounts: polling needs the device secret from StartDeviceAuth")};
  }
  devicePollRequest req{std::string(device_secret)};
  devicePollWire wire;
  // Besides the request and decoder, the device secret is passed to Do as one more argument.
  if (lib::Error e = Do(ctx, "POST", "/api/device/poll", lib::json::Marshal(req), decodeInto(&wire),
                        {{req.deviceSecret}})) {
    return {{}, e};
  }
  // Any other status, such as "pending", is turned into an error that quotes it, so callers only
  // ever see one of these four.
  if (wire.Status != "approved" && wire.Status != "denied" && wire.Status != "expired" &&
      wire.Status != "waiting") {
    return {{},
            lib::Errorf("accounts: the server reported an unknown device authorization "
                        "status %q",
                        wire.Status)};
  }
  // Fields pass through unchecked, so an "approved" answer without an authKey yields an empty
  // AuthKey.
  return {accounts::DeviceAuthResult{std::move(wire.Status), std::move(wire.Message),
                                     lib::SaturatingSeconds(wire.ExpiresInSeconds),
                                     std::move(wire.AuthKey), std::move(wire.Account),
                                     std::move(wire.MachineKey), std::move(wire.Hostname)},
          {}};
}

}  // namespace quelmo::accounts
