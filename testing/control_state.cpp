/*
 * Builds the server's starting directory and plan, and holds the locked getters and setters tests
 * use along with the token and code makers the other methods share. Every public method here takes
 * mu_ for its whole body and returns copies, so a test thread never reads a vector while a request
 * changes it. The private helpers Now, NewToken and NewCode take no lock and rely on their caller
 * holding mu_. Services and Plan answer only a live session, while ServerInfo answers anyone.
 */
#include "testing/control_state.h"

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "lib/format.h"
#include "lib/sys/random.h"
#include "testing/control_state_replies.h"
#include "testing/plans.h"

namespace quelmo::testing {

namespace {

Json DefaultServices(const std::string& domain) {
  return Json::array({{{"name", "wiki"},
                       {"kind", "https"},
                       {"url", "https://wiki." + domain},
                       {"device", "nas"},
                       {"dnsName", "nas." + domain + "."},
                       {"address", "100.64.0.7"},
                       {"port", 443},
                       {"online", true},
                       {"published", true}},
                      {{"name", "printer"},
                       {"kind", "http"},
                       {"url", "http://100.64.0.9:631"},
                       {"device", "office-pc"},
                       {"dnsName", "office-pc." + domain + "."},
                       {"address", "100.64.0.9"},
                       {"port", 631},
                       {"online", false},
                       {"shared", true}}});
}

}  // namespace

// settings_ is declared before services_, so the initializers run in that order and
// DefaultServices reads the moved-in domain, not the moved-from argument. PlanOf("standard") is
// dereferenced unchecked, so that plan must exist.
ControlState::ControlState(ControlSettings settings)
    : settings_(std::move(settings)),
      services_(DefaultServices(settings_.domain)),
      plan_(*PlanOf("standard")) {}

ControlSettings ControlState::settings() {
  std::lock_guard<std::mutex> lock(mu_);
  return settings_;
}

void ControlState::set_settings(ControlSettings settings) {
  std::lock_guard<std::mutex> lock(mu_);
  settings_ = std::move(settings);
}

// Drops the fraction of a second by going through Unix seconds, then writes the instant at the
// configured offset; an offset of 3600 writes it one hour east of UTC.
lib::Time ControlState::Now() const {
  return lib::Time::FromUnix(lib::Time::Now().Unix()).In(settings_.time_offset);
}

std::string ControlState::NewToken(const char* prefix, size_t bytes) {
  std::vector<uint8_t> raw(bytes);
  if (lib::sys::RandomBytes(raw)) {
    // Unique all the same; only the stand-in would ever use it.
    return lib::Sprintf("%s%s%d", prefix, settings_.secret_marker, ++counter_);
  }
  // Each random byte becomes two lowercase hex digits, so 24 bytes give 48 characters after the
  // prefix and the marker.
  std::string out = prefix + settings_.secret_marker;
  for (uint8_t b : raw) out += lib::Sprintf("%02x", b);
  return out;
}

// Four groups of four letters, as invitation and device codes are written.
std::string ControlState::NewCode() {
  std::array<uint8_t, 16> raw{};
  (void)lib::sys::RandomBytes(raw);  // a stand-in's code need not be secret, only well formed
  std::string code;
  // A dash goes before indexes 4, 8 and 12, giving 19 characters. Each letter adds counter_ to its
  // byte before taking it mod 26: a byte of 30 with counter_ at 2 gives 32 % 26 = 6, which is 'g'.
  for (size_t i = 0; i < raw.size(); i++) {
    if (i > 0 && i % 4 == 0) code += '-';
    code += static_cast<char>('a' + (raw[i] + counter_) % 26);
  }
  // Advancing the counter makes back-to-back codes differ even when the random bytes repeat.
  counter_++;
  return code;
}

std::vector<ControlAccount> ControlState::accounts() {
  std::lock_guard<std::mutex> lock(mu_);
  return accounts_;
}

std::vector<ControlSession> ControlState::sessions() {
  std::lock_guard<std::mutex> lock(mu_);
  return sessions_;
}

std::vector<ControlInvite> ControlState::invites() {
  std::lock_guard<std::mutex> lock(mu_);
  return invites_;
}

std::vector<ControlNodeKey> ControlState::node_keys() {
  std::lock_guard<std::mutex> lock(mu_);
  return node_keys_;
}

std::vector<ControlDevice> ControlState::devices() {
  std::lock_guard<std::mutex> lock(mu_);
  // Waiting authorizations past their deadline are marked expired first, so the copy shows the
  // status a poll would report.
  ExpireDevices();
  return devices_;
}

std::string ControlState::last_email_code(const std::string& address) {
  std::lock_guard<std::mutex> lock(mu_);
  auto it = email_codes_.find(address);
  return it == email_codes_.end() ? "" : it->second;
}

void ControlState::set_services(Json services) {
  std::lock_guard<std::mutex> lock(mu_);
  services_ = std::move(services);
}

void ControlState::set_plan(Json plan) {
  std::lock_guard<std::mutex> lock(mu_);
  plan_ = std::move(plan);
}

Reply ControlState::ServerInfo() {
  std::lock_guard<std::mutex> lock(mu_);
  return {200,
          {{"domain", settings_.domain},
           {"controlKey", settings_.control_key},
           {"version", settings_.version},
           {"accounts", static_cast<int64_t>(accounts_.size())},
           {"openRegister", settings_.open_register},
           {"inviteRequired", settings_.invite_required},
           {"firstAccountIsAdmin", settings_.first_account_is_admin},
           {"nodeAuthRequired", settings_.node_auth_required}}};
}

Reply ControlState::Services(const std::string& token) {
  std::lock_guard<std::mutex> lock(mu_);
  if (Authenticated(token) == nullptr) return Unauthorized();
  return {200, services_};
}

Reply ControlState::Plan(const std::string& token) {
  std::lock_guard<std::mutex> lock(mu_);
  if (Authenticated(token) == nullptr) return Unauthorized();
  return {200, plan_};
}

}  // namespace quelmo::testing
