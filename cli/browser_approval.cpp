/*
 * Lets a machine be admitted through a browser. DeviceAuthorization checks that there is a server
 * URL and a machine key, asks the accounts client to start a device authorization, prints
 * instructions, and then hands over to WaitForDeviceApproval. That loop polls until the request is
 * approved, denied or expired, the server refuses the poll for good, the deadline passes, or the
 * sleep is stopped. Polls use the server's interval as clamped by PollInterval, waits grow after
 * failed polls, and a reminder is printed while the request stays pending. DeviceClock supplies
 * the time and the sleep, so the loop can be run on a fake clock; in JSON mode the notes go to
 * stderr.
 */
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

// A server interval of zero or less means 5s, and other values are held between 250ms and 60s.
// After failed polls the wait doubles up to 30s, and a pending request gets a reminder every 120s.
constexpr lib::Duration kDefaultInterval = seconds(5);
constexpr lib::Duration kMinInterval = milliseconds(250);
constexpr lib::Duration kMaxInterval = seconds(60);
constexpr lib::Duration kMaxRetryWait = seconds(30);
constexpr lib::Duration kReminderEvery = seconds(120);

// In JSON mode stdout carries only machine-readable output, so notes for people go to stderr
// instead.
lib::Writer& Notes(Env& e, bool json) { return json ? e.Stderr : e.Stdout; }

// The approver's name is added only when the answer has an account with a non-empty username.
lib::Error DeniedError(const accounts::DeviceAuthResult& answer) {
  std::string text = "the request was denied";
  if (answer.Account && !answer.Account->Username.empty()) {
    text += " by " + answer.Account->Username;
  }
  text +=
      " in the browser, so this machine was not admitted and no credential was issued; run "
      "`quelmo up` again if that was not what you meant";
  return lib::Error::New(std::move(text));
}

// Uses the server's message when it sent one, and adds the hint to rerun only if the message does
// not already mention it.
lib::Error ExpiredError(const accounts::DeviceAuthResult& answer) {
  std::string text = answer.Message;
  if (text.empty())
    text = "this approval request is no longer valid: it expired, or it was already used";
  if (text.find("quelmo up") == std::string::npos) text += "; run `quelmo up` again for a new code";
  return lib::Error::New(std::move(text));
}

}  // namespace

// Uses the system clock and the context's sleep, which returns an error when the wait is stopped.
DeviceClock DeviceClock::Real() {
  return {[] { return lib::Clock::now(); },
          [](const lib::Context& ctx, lib::Duration d) { return ctx.Sleep(d); }};
}

// For example, 0 or -1s gives 5s, 100ms rises to 250ms, 90s drops to 60s, and 10s stays 10s.
lib::Duration PollInterval(lib::Duration server) {
  if (server <= lib::Duration::zero()) return kDefaultInterval;
  return std::clamp(server, kMinInterval, kMaxInterval);
}

// Only an APIError with one of these statuses ends polling; other statuses and errors of any other
// kind are treated as passing and retried.
bool PermanentPollError(const lib::Error& err) {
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

// Returns an empty string when the key does not parse, so the instructions leave out the
// fingerprint line. Otherwise it strips the square brackets around ShortString.
std::string DeviceFingerprint(std::string_view machine_key) {
  key::MachinePublic k;
  if (k.UnmarshalText(lib::TrimSpace(machine_key))) return "";
  std::string s = k.ShortString();
  if (s.size() >= 2 && s.front() == '[' && s.back() == ']') s = s.substr(1, s.size() - 2);
  return s;
}

// Anything shorter than one tick of lib::Duration, negative values included, prints as 0s.
std::string FormatWait(lib::Duration d) {
  if (d < lib::Duration(1)) return "0s";
  // Whole seconds, half up; rounding the largest durations up would overflow.
  const lib::Duration part = d % seconds(1);
  lib::Duration whole = d - part;
  // Rounds half up to whole seconds: 2.5s gives 3s and 2.4s gives 2s. The check against max skips
  // rounding up at the very top of the range, where adding a second would overflow.
  if (part >= std::chrono::milliseconds(500) && whole <= lib::Duration::max() - seconds(1)) {
    whole += seconds(1);
  }
  return lib::FormatDuration(whole);
}

lib::Result<DeviceApproval> DeviceAuthorization(Env& e, const lib::Context& ctx,
                                                std::string_view url, std::string_view machine_key,
                                                std::string_view hostname, bool json,
                                                const DeviceClock& clock) {
  // Both checks run before any client is made, so a missing URL or machine key never causes a
  // request.
  if (lib::TrimSpace(url).empty()) {
    return {{},
            lib::Error::New("no coordination server is known on this machine: pass "
                            "--control-url=https://your-control-server")};
  }
  if (lib::TrimSpace(machine_key).empty()) {
    return {{},
            lib::Error::New("quelmod did not report this machine's key, which is what the "
                            "approval page identifies it by; upgrade quelmod and try again")};
  }
  auto [client, client_err] = accounts::New(url);
  if (client_err) return {{}, client_err};
  const version::BuildData build = version::Current();
  const std::string host(hostname);
  auto [auth, err] = client.StartDeviceAuth(ctx, machine_key, host, build.os, build.arch,
                                            build.cli_version, "quelmo up on " + host);
  // A failed start is wrapped with the two other ways to get in, password login or --auth-key.
  if (err) {
    return {{},
            lib::Errorf("could not start a device authorization with %s (%w): run `quelmo login "
                        "--control-url=%s --username=<you>` to log in with a password on this "
                        "machine, or pass --auth-key if an operator gave you a node key",
                        url, err, url)};
  }
  // The instructions are printed before the first poll, so the URL is on screen while the loop
  // waits.
  PrintDeviceInstructions(e, auth, machine_key, hostname, json);
  return WaitForDeviceApproval(e, ctx, client, auth, json, clock);
}

void PrintDeviceInstructions(Env& e, const accounts::DeviceAuth& auth, std::string_view machine_key,
                             std::string_view hostname, bool json) {
  std::string out = "quelmo: this machine is not logged in. Approve it in a browser:\n\n";
  out += lib::Textf("  %s\n\n", auth.VerificationURL);
  out +=
      "  Open that URL and sign in to your Quelmo account; the page shows which\n"
      "  machine it is about and asks you to approve or deny it.\n\n"
      "  Check that the page describes *this* machine:\n";
  out += lib::Textf("    hostname     %s\n", hostname);
  if (std::string fingerprint = DeviceFingerprint(machine_key); !fingerprint.empty()) {
    out += lib::Textf("    fingerprint  %s\n", fingerprint);
  }
  out += lib::Textf("    machine key  %s\n", machine_key);
  // The validity line and the note about waiting are printed only when the server gave a positive
  // lifetime.
  if (auth.ExpiresIn > lib::Duration::zero()) {
    out += lib::Textf("\n  The code is valid for %s; this command keeps running and continues by\n",
                      FormatWait(auth.ExpiresIn));
    out += "  itself once the machine is approved. Press Ctrl-C to stop waiting.\n\n";
  }
  (void)Notes(e, json).Write(out);  // a closed output has no one to tell
}

lib::Result<DeviceApproval> WaitForDeviceApproval(Env& e, const lib::Context& ctx,
                                                  accounts::Client& client,
                                                  const accounts::DeviceAuth& auth, bool json,
                                                  const DeviceClock& clock) {
  lib::Writer& out = Notes(e, json);
  const lib::Duration interval = PollInterval(auth.Interval);
  const lib::Clock::time_point start = clock.now();
  // The deadline is start plus one interval plus the code's lifetime, with saturating sums. For
  // example, a 5s interval and a 600s lifetime give a deadline 605s after start, which allows one
  // poll past expiry.
  const lib::Clock::time_point deadline =
      lib::AddSaturating(lib::AddSaturating(start, interval), auth.ExpiresIn);
  lib::Clock::time_point reminder = start + kReminderEvery;
  // Doubles after each failed poll in a row, e.g. 5s, 10s, 20s, 30s, 30s, and goes back to the
  // interval after any answer that is still pending.
  lib::Duration retry = interval;
  for (;;) {
    auto [answer, err] = client.PollDeviceAuth(ctx, auth.DeviceSecret);
    lib::Duration pause = interval;
    if (err) {
      if (PermanentPollError(err)) {
        return {{},
                lib::Errorf("the coordination server at %s refused the poll for this device "
                            "request (%w); it may be older than this client, or a proxy may be "
                            "blocking it",
                            client.BaseURL, err)};
      }
      // A progress note; a closed output has no one to tell.
      (void)out.Write(lib::Textf("quelmo: still waiting for approval: %v (retrying in %s)\n", err,
                                 FormatWait(retry)));
      // Moving the reminder forward after an error note keeps a reminder from coming straight
      // after it.
      reminder = clock.now() + kReminderEvery;
      pause = retry;
      retry = std::min(retry * 2, kMaxRetryWait);
    } else if (answer.Status == "approved") {
      if (lib::TrimSpace(answer.AuthKey).empty()) {
        return {{},
                lib::Error::New("the coordination server approved this machine but sent no "
                                "credential; run `quelmo up` again")};
      }
      // The username is empty when the approval came with no account.
      return {{answer.AuthKey, answer.Account ? answer.Account->Username : ""}, {}};
    } else if (answer.Status == "denied") {
      return {{}, DeniedError(answer)};
    } else if (answer.Status == "expired") {
      return {{}, ExpiredError(answer)};
    } else {
      retry = interval;
      if (const lib::Clock::time_point now = clock.now(); now >= reminder) {
        // A reminder; a closed output has no one to tell.
        (void)out.Write(
            lib::Textf("quelmo: still waiting for approval at %s\n", auth.VerificationURL));
        reminder = now + kReminderEvery;
      }
    }
    // Checked after the answer is handled, so an approval that arrives on the last poll still
    // counts.
    if (clock.now() >= deadline) {
      return {{},
              lib::Errorf("nobody approved this machine within %s, so the code has expired; run "
                          "`quelmo up` again for a new one",
                          FormatWait(auth.ExpiresIn))};
    }
    // A sleep that fails, for example because the context was cancelled, ends the wait with that
    // error wrapped.
    if (lib::Error stopped = clock.sleep(ctx, pause)) {
      return {{}, lib::Errorf("stopped waiting for approval: %w", stopped)};
    }
  }
}

}  // namespace quelmo::cli
