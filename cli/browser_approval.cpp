#include "cli/browser_approval.h"

#include <algorithm>
#include <chrono>
#include <string>

#include "lib/format.h"
#include "lib/strings.h"
#include "types/key/keys.h"
#include "version/version.h"

namespace quelmo::cli {

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr lib::Duration kDefaultInterval = seconds(5);
constexpr lib::Duration kMinInterval = milliseconds(250);
constexpr lib::Duration kMaxInterval = seconds(60);
constexpr lib::Duration kMaxRetryWait = seconds(30);
constexpr lib::Duration kReminderEvery = seconds(120);

lib::Writer& notes(env& e, bool json) { return json ? e.Stderr : e.Stdout; }

lib::Error deniedError(const accounts::DeviceAuthResult& answer) {
  std::string text = "the request was denied";
  if (answer.Account && !answer.Account->Username.empty()) {
    text += " by " + answer.Account->Username;
  }
  text +=
      " in the browser, so this machine was not admitted and no credential was issued; run "
      "`quelmo up` again if that was not what you meant";
  return lib::Error::New(std::move(text));
}

lib::Error expiredError(const accounts::DeviceAuthResult& answer) {
  std::string text = answer.Message;
  if (text.empty())
    text = "this approval request is no longer valid: it expired, or it was already used";
  if (text.find("quelmo up") == std::string::npos) text += "; run `quelmo up` again for a new code";
  return lib::Error::New(std::move(text));
}

}  // namespace

deviceClock deviceClock::Real() {
  return {[] { return lib::Clock::now(); },
          [](const lib::Context& ctx, lib::Duration d) { return ctx.Sleep(d); }};
}

lib::Duration pollInterval(lib::Duration server) {
  if (server <= lib::Duration::zero()) return kDefaultInterval;
  return std::clamp(server, kMinInterval, kMaxInterval);
}

bool permanentPollError(const lib::Error& err) {
  const accounts::APIError* refused = err.As<accounts::APIError>();
  if (refused == nullptr) return false;
  switch (refused->Status) {
    case 400:
    case 401:
    case 403:
    case 404:
    case 405:
    case 501:
      return true;
    default:
      return false;
  }
}

std::string deviceFingerprint(std::string_view machineKey) {
  key::MachinePublic k;
  if (k.UnmarshalText(lib::TrimSpace(machineKey))) return "";
  std::string s = k.ShortString();
  if (s.size() >= 2 && s.front() == '[' && s.back() == ']') s = s.substr(1, s.size() - 2);
  return s;
}

std::string formatWait(lib::Duration d) {
  if (d < lib::Duration(1)) return "0s";
  // Whole seconds, half up; rounding the largest durations up would overflow.
  const lib::Duration part = d % seconds(1);
  lib::Duration whole = d - part;
  if (part >= std::chrono::milliseconds(500) && whole <= lib::Duration::max() - seconds(1)) {
    whole += seconds(1);
  }
  return lib::FormatDuration(whole);
}

lib::Result<deviceApproval> deviceAuthorization(env& e, const lib::Context& ctx,
                                                std::string_view url, std::string_view machineKey,
                                                std::string_view hostname, bool json,
                                                const deviceClock& clock) {
  if (lib::TrimSpace(url).empty()) {
    return {{},
            lib::Error::New("no coordination server is known on this machine: pass "
                            "--control-url=https://your-control-server")};
  }
  if (lib::TrimSpace(machineKey).empty()) {
    return {{},
            lib::Error::New("quelmod did not report this machine's key, which is what the "
                            "approval page identifies it by; upgrade quelmod and try again")};
  }
  auto [client, client_err] = accounts::New(url);
  if (client_err) return {{}, client_err};
  const version::BuildData build = version::Current();
  const std::string host(hostname);
  auto [auth, err] = client.StartDeviceAuth(ctx, machineKey, host, build.os, build.arch,
                                            build.cli_version, "quelmo up on " + host);
  if (err) {
    return {{},
            lib::Errorf("could not start a device authorization with %s (%w): run `quelmo login "
                        "--control-url=%s --username=<you>` to log in with a password on this "
                        "machine, or pass --auth-key if an operator gave you a node key",
                        url, err, url)};
  }
  printDeviceInstructions(e, auth, machineKey, hostname, json);
  return waitForDeviceApproval(e, ctx, client, auth, json, clock);
}

void printDeviceInstructions(env& e, const accounts::DeviceAuth& auth, std::string_view machineKey,
                             std::string_view hostname, bool json) {
  std::string out = "quelmo: this machine is not logged in. Approve it in a browser:\n\n";
  out += lib::Textf("  %s\n\n", auth.VerificationURL);
  out +=
      "  Open that URL and sign in to your Quelmo account; the page shows which\n"
      "  machine it is about and asks you to approve or deny it.\n\n"
      "  Check that the page describes *this* machine:\n";
  out += lib::Textf("    hostname     %s\n", hostname);
  if (std::string fingerprint = deviceFingerprint(machineKey); !fingerprint.empty()) {
    out += lib::Textf("    fingerprint  %s\n", fingerprint);
  }
  out += lib::Textf("    machine key  %s\n", machineKey);
  if (auth.ExpiresIn > lib::Duration::zero()) {
    out += lib::Textf("\n  The code is valid for %s; this command keeps running and continues by\n",
                      formatWait(auth.ExpiresIn));
    out += "  itself once the machine is approved. Press Ctrl-C to stop waiting.\n\n";
  }
  (void)notes(e, json).Write(out);  // a closed output has no one to tell
}

lib::Result<deviceApproval> waitForDeviceApproval(env& e, const lib::Context& ctx,
                                                  accounts::Client& client,
                                                  const accounts::DeviceAuth& auth, bool json,
                                                  const deviceClock& clock) {
  lib::Writer& out = notes(e, json);
  const lib::Duration interval = pollInterval(auth.Interval);
  const lib::Clock::time_point start = clock.now();
  const lib::Clock::time_point deadline =
      lib::AddSaturating(lib::AddSaturating(start, interval), auth.ExpiresIn);
  lib::Clock::time_point reminder = start + kReminderEvery;
  lib::Duration retry = interval;
  for (;;) {
    auto [answer, err] = client.PollDeviceAuth(ctx, auth.DeviceSecret);
    lib::Duration pause = interval;
    if (err) {
      if (permanentPollError(err)) {
        return {{},
                lib::Errorf("the coordination server at %s refused the poll for this device "
                            "request (%w); it may be older than this client, or a proxy may be "
                            "blocking it",
                            client.BaseURL, err)};
      }
      // A progress note; a closed output has no one to tell.
      (void)out.Write(lib::Textf("quelmo: still waiting for approval: %v (retrying in %s)\n", err,
                                 formatWait(retry)));
      reminder = clock.now() + kReminderEvery;
      pause = retry;
      retry = std::min(retry * 2, kMaxRetryWait);
    } else if (answer.Status == "approved") {
      if (lib::TrimSpace(answer.AuthKey).empty()) {
        return {{},
                lib::Error::New("the coordination server approved this machine but sent no "
                                "credential; run `quelmo up` again")};
      }
      return {{answer.AuthKey, answer.Account ? answer.Account->Username : ""}, {}};
    } else if (answer.Status == "denied") {
      return {{}, deniedError(answer)};
    } else if (answer.Status == "expired") {
      return {{}, expiredError(answer)};
    } else {
      retry = interval;
      if (const lib::Clock::time_point now = clock.now(); now >= reminder) {
        // A reminder; a closed output has no one to tell.
        (void)out.Write(
            lib::Textf("quelmo: still waiting for approval at %s\n", auth.VerificationURL));
        reminder = now + kReminderEvery;
      }
    }
    if (clock.now() >= deadline) {
      return {{},
              lib::Errorf("nobody approved this machine within %s, so the code has expired; run "
                          "`quelmo up` again for a new one",
                          formatWait(auth.ExpiresIn))};
    }
    if (lib::Error stopped = clock.sleep(ctx, pause)) {
      return {{}, lib::Errorf("stopped waiting for approval: %w", stopped)};
    }
  }
}

}  // namespace quelmo::cli
