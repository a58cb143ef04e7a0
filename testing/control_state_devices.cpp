/*
 * Runs device authorization. A device starts a request and gets a display code and a secret, then
 * polls with the secret while a person approves or denies by code; approval issues a node
 * credential. A status moves from waiting to approved, denied or expired and never back.
 * ExpireDevices applies deadlines lazily and is run by the polling, deciding, expiring and listing
 * paths, so no timer is needed.
 */
#include <algorithm>
#include <chrono>
#include <string>

#include "lib/format.h"
#include "testing/control_state.h"
#include "testing/control_state_replies.h"
#include "testing/json_text.h"

namespace quelmo::testing {

// The caller holds mu_. Only waiting entries change, and reaching the deadline exactly counts as
// expired.
void ControlState::ExpireDevices() {
  lib::Time now = Now();
  for (ControlDevice& d : devices_) {
    if (d.status == "waiting" && !now.Before(d.expires)) d.status = "expired";
  }
}

Reply ControlState::DeviceStart(const Json& body, const std::string& base_url) {
  std::lock_guard<std::mutex> lock(mu_);
  ControlDevice d;
  d.machine_key = TextMember(body, "machineKey");
  d.hostname = TextMember(body, "hostname");
  if (d.machine_key.empty() || d.hostname.empty()) {
    return Fail(400, "machineKey and hostname are required", "bad_request");
  }
  d.os = TextMember(body, "os");
  d.arch = TextMember(body, "arch");
  d.version = TextMember(body, "version");
  d.description = TextMember(body, "description");
  d.code = NewCode();
  d.secret = NewToken("qds-", 24);
  d.expires = Now().Add(std::chrono::seconds(settings_.device_expires_seconds));
  devices_.push_back(d);
  return {200,
          {{"code", d.code},
           {"deviceSecret", d.secret},
           {"verificationUrl", base_url + "/device?code=" + d.code},
           {"expiresInSeconds", settings_.device_expires_seconds},
           {"intervalSeconds", settings_.device_interval_seconds}}};
}

Reply ControlState::DevicePoll(const Json& body) {
  std::lock_guard<std::mutex> lock(mu_);
  ExpireDevices();
  const std::string secret = TextMember(body, "deviceSecret");
  for (const ControlDevice& d : devices_) {
    // An empty secret never matches, not even an entry whose secret is empty.
    if (d.secret != secret || secret.empty()) continue;
    Json j = {{"status", d.status}};
    if (d.status == "waiting") {
      // The remaining nanoseconds are divided down to whole seconds and floored at 1, so 0.4 s
      // left reports 1 rather than 0.
      j["expiresInSeconds"] = std::max<int64_t>(1, d.expires.Sub(Now()).count() / 1000000000);
    }
    if (d.status == "expired") j["message"] = "this approval request expired";
    // Ids start at 1, so an undecided entry with decided_by 0 finds no account and the member is
    // left out.
    if (const ControlAccount* who = FindAccount(d.decided_by)) j["account"] = AccountJSON(*who);
    if (d.status == "approved") {
      j["authKey"] = d.auth_key;
      j["machineKey"] = d.machine_key;
      j["hostname"] = d.hostname;
    }
    return {200, j};
  }
  return Fail(404, "no such device authorization", "device_unknown");
}

lib::Error ControlState::DecideDevice(const std::string& code, const std::string& username,
                                      bool approve) {
  std::lock_guard<std::mutex> lock(mu_);
  ExpireDevices();
  ControlAccount* a = FindAccount(username);
  if (a == nullptr) return lib::Errorf("no account %q", username);
  for (ControlDevice& d : devices_) {
    if (d.code != code) continue;
    if (d.status != "waiting") return lib::Errorf("device %s is already %s", code, d.status);
    d.decided_by = a->id;
    d.status = approve ? "approved" : "denied";
    // The credential takes the device's description and the usual 90-day validity.
    if (approve) d.auth_key = IssueNodeKey(a->id, d.description).value;
    return {};
  }
  return lib::Errorf("no device authorization %q", code);
}

lib::Error ControlState::ExpireDevice(const std::string& code) {
  std::lock_guard<std::mutex> lock(mu_);
  for (ControlDevice& d : devices_) {
    if (d.code == code) {
      // Setting the deadline to now makes the next pass mark the entry expired if it is still
      // waiting; a decided entry keeps its status.
      d.expires = Now();
      ExpireDevices();
      return {};
    }
  }
  return lib::Errorf("no device authorization %q", code);
}

Reply ControlState::DeviceDecide(const std::string& code, const std::string& username,
                                 const std::string& password, bool approve) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    ControlAccount* a = FindAccount(username);
    if (a == nullptr || a->password != password) {
      return Fail(401, "invalid username or password", "invalid_credentials");
    }
  }
  if (lib::Error e = DecideDevice(code, username, approve)) {
    // Every DecideDevice error, including an unknown code, becomes 409.
    return Fail(409, e.message(), "device_not_waiting");
  }
  return {200, {{"status", approve ? "approved" : "denied"}}};
}

}  // namespace quelmo::testing
