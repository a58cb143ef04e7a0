#include "testing/control_state.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <utility>

#include "lib/format.h"
#include "lib/sys/random.h"
#include "testing/json_text.h"
#include "testing/plans.h"

namespace quelmo::testing {

namespace {

constexpr size_t kMinPassword = 8;
constexpr int64_t kDefaultNodeKeyDays = 90;

Reply Fail(int status, std::string message, std::string code = "", bool mfa = false) {
  return {status, Json{{"error", std::move(message)}, {"mfaRequired", mfa}, {"code", code}}};
}

Reply Unauthorized() { return Fail(401, "session expired or revoked", "session_invalid"); }

bool Flag(const Json& body, const char* key) {
  if (!body.is_object()) return false;
  auto it = body.find(key);
  return it != body.end() && it->is_boolean() && it->get<bool>();
}

std::optional<int64_t> Number(const Json& body, const char* key) {
  if (!body.is_object()) return std::nullopt;
  auto it = body.find(key);
  if (it == body.end() || !it->is_number_integer()) return std::nullopt;
  return it->get<int64_t>();
}

std::string Stamp(const lib::Time& t) { return t.FormatRFC3339Nano(); }

lib::Time AddHours(const lib::Time& t, int64_t hours) { return t.Add(std::chrono::hours(hours)); }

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

lib::Time ControlState::Now() const {
  return lib::Time::FromUnix(lib::Time::Now().Unix()).In(settings_.time_offset);
}

std::string ControlState::NewToken(const char* prefix, size_t bytes) {
  std::vector<uint8_t> raw(bytes);
  if (lib::sys::RandomBytes(raw)) {
    // Unique all the same; only the stand-in would ever use it.
    return lib::Sprintf("%s%s%d", prefix, settings_.secret_marker, ++counter_);
  }
  std::string out = prefix + settings_.secret_marker;
  for (uint8_t b : raw) out += lib::Sprintf("%02x", b);
  return out;
}

// Four groups of four letters, as invitation and device codes are written.
std::string ControlState::NewCode() {
  std::array<uint8_t, 16> raw{};
  (void)lib::sys::RandomBytes(raw);  // a stand-in's code need not be secret, only well formed
  std::string code;
  for (size_t i = 0; i < raw.size(); i++) {
    if (i > 0 && i % 4 == 0) code += '-';
    code += static_cast<char>('a' + (raw[i] + counter_) % 26);
  }
  counter_++;
  return code;
}

ControlAccount* ControlState::FindAccount(const std::string& username) {
  for (ControlAccount& a : accounts_) {
    if (a.username == username) return &a;
  }
  return nullptr;
}

ControlAccount* ControlState::FindAccount(int64_t id) {
  for (ControlAccount& a : accounts_) {
    if (a.id == id) return &a;
  }
  return nullptr;
}

ControlAccount* ControlState::Authenticated(const std::string& token) {
  if (token.empty()) return nullptr;
  lib::Time now = Now();
  for (const ControlSession& s : sessions_) {
    if (s.token == token && !s.ended && now.Before(s.expires)) {
      ControlAccount* a = FindAccount(s.account_id);
      return a != nullptr && !a->disabled ? a : nullptr;
    }
  }
  return nullptr;
}

Json ControlState::AccountJSON(const ControlAccount& a) const {
  Json j = {{"id", a.id}, {"username", a.username}, {"registrationSource", a.registration_source}};
  if (!a.display_name.empty()) j["displayName"] = a.display_name;
  if (!a.email.empty()) j["email"] = a.email;
  j["emailVerified"] = a.email_verified;
  j["emailVerifiedAt"] = Stamp(a.email_verified_at);
  j["userID"] = a.id;
  if (a.admin) j["admin"] = true;
  if (a.disabled) j["disabled"] = true;
  j["created"] = Stamp(a.created);
  j["lastLogin"] = Stamp(a.last_login);
  return j;
}

Json ControlState::SessionJSON(const ControlSession& s, const ControlAccount& a,
                               bool first_user) const {
  Json j = {{"token", s.token}, {"expires", Stamp(s.expires)}, {"account", AccountJSON(a)}};
  if (first_user) j["isFirstUser"] = true;
  return j;
}

int64_t ControlState::AddAccount(const std::string& username, const std::string& password,
                                 bool admin, const std::string& two_step_code) {
  std::lock_guard<std::mutex> lock(mu_);
  ControlAccount a;
  a.id = next_id_++;
  a.username = username;
  a.password = password;
  a.admin = admin;
  a.two_step_code = two_step_code;
  a.created = Now();
  accounts_.push_back(a);
  return a.id;
}

void ControlState::SetRecoveryCodes(const std::string& username, std::vector<std::string> codes) {
  std::lock_guard<std::mutex> lock(mu_);
  if (ControlAccount* a = FindAccount(username)) a->recovery_codes = std::move(codes);
}

std::string ControlState::AddInvite(int64_t max_uses, lib::Time expires) {
  std::lock_guard<std::mutex> lock(mu_);
  ControlInvite inv;
  inv.code = NewCode();
  inv.created = Now();
  inv.expires = expires;
  inv.max_uses = max_uses;
  invites_.push_back(inv);
  return inv.code;
}

bool ControlState::TokenWorks(const std::string& token) {
  std::lock_guard<std::mutex> lock(mu_);
  return Authenticated(token) != nullptr;
}

void ControlState::EndAllSessions() {
  std::lock_guard<std::mutex> lock(mu_);
  for (ControlSession& s : sessions_) s.ended = true;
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

Reply ControlState::Register(const Json& body) {
  std::lock_guard<std::mutex> lock(mu_);
  const std::string username = TextMember(body, "username");
  const std::string password = TextMember(body, "password");
  const std::string code = TextMember(body, "invite");
  if (username.empty()) return Fail(400, "username is required", "username_required");
  if (password.size() < kMinPassword) {
    return Fail(400, "password must be at least 8 characters", "password_too_short");
  }
  if (FindAccount(username) != nullptr) {
    return Fail(409, "username already taken", "username_taken");
  }
  lib::Time now = Now();
  ControlInvite* invite = nullptr;
  if (!code.empty()) {
    for (ControlInvite& inv : invites_) {
      if (inv.code == code) invite = &inv;
    }
    bool used_up =
        invite != nullptr && invite->max_uses >= 0 &&
        static_cast<int64_t>(invite->used_by.size()) >= std::max<int64_t>(1, invite->max_uses);
    bool expired = invite != nullptr && !invite->expires.IsZero() && !now.Before(invite->expires);
    if (invite == nullptr || used_up || expired) {
      return Fail(403, "invalid or used invitation code", "invite_invalid");
    }
  } else if (settings_.invite_required || !settings_.open_register) {
    return Fail(403, "an invitation code is required", "invite_required");
  }

  const bool first = accounts_.empty();
  ControlAccount a;
  a.id = next_id_++;
  a.username = username;
  a.password = password;
  a.display_name = TextMember(body, "displayName");
  a.registration_source = TextMember(body, "registrationSource");
  a.admin = first && settings_.first_account_is_admin;
  a.created = now;
  a.last_login = now;
  accounts_.push_back(a);
  if (invite != nullptr) invite->used_by.push_back(username);

  ControlSession s{NewToken("qs-", 24), a.id, TextMember(body, "label"),
                   now.Add(std::chrono::hours(24 * settings_.session_days))};
  sessions_.push_back(s);
  return {200, SessionJSON(s, a, first)};
}

Reply ControlState::Login(const Json& body) {
  std::lock_guard<std::mutex> lock(mu_);
  ControlAccount* a = FindAccount(TextMember(body, "username"));
  if (a == nullptr || a->password != TextMember(body, "password")) {
    return Fail(401, "invalid username or password", "invalid_credentials");
  }
  if (a->disabled) return Fail(403, "this account is disabled", "account_disabled");
  if (!a->two_step_code.empty()) {
    const std::string code = TextMember(body, "code");
    if (code.empty()) {
      return Fail(401, "two-step verification code required", "mfa_required", true);
    }
    auto recovery = std::find(a->recovery_codes.begin(), a->recovery_codes.end(), code);
    if (recovery != a->recovery_codes.end()) {
      a->recovery_codes.erase(recovery);
    } else if (code != a->two_step_code) {
      return Fail(401, "invalid two-step verification code", "mfa_invalid", true);
    }
  }
  lib::Time now = Now();
  a->last_login = now;
  ControlSession s{NewToken("qs-", 24), a->id, TextMember(body, "label"),
                   now.Add(std::chrono::hours(24 * settings_.session_days))};
  sessions_.push_back(s);
  return {200, SessionJSON(s, *a, false)};
}

Reply ControlState::Me(const std::string& token) {
  std::lock_guard<std::mutex> lock(mu_);
  ControlAccount* a = Authenticated(token);
  if (a == nullptr) return Unauthorized();
  return {200, {{"account", AccountJSON(*a)}}};
}

Reply ControlState::Logout(const std::string& token) {
  std::lock_guard<std::mutex> lock(mu_);
  if (Authenticated(token) == nullptr) return Unauthorized();
  for (ControlSession& s : sessions_) {
    if (s.token == token) s.ended = true;
  }
  return {200, {{"loggedOut", true}}};
}

Reply ControlState::CreateInvite(const std::string& token, const Json& body) {
  std::lock_guard<std::mutex> lock(mu_);
  ControlAccount* a = Authenticated(token);
  if (a == nullptr) return Unauthorized();
  if (!a->admin) return Fail(403, "only administrators can invite people", "admin_required");
  ControlInvite inv;
  inv.code = NewCode();
  inv.created_by = a->id;
  inv.note = TextMember(body, "note");
  inv.created = Now();
  inv.max_uses = Number(body, "maxUses").value_or(0);
  if (inv.max_uses < -1) return Fail(400, "maxUses must be -1 or more", "bad_request");
  if (auto hours = Number(body, "expiresInHours")) {
    // A validity under an hour still gets one.
    inv.expires = AddHours(inv.created, std::max<int64_t>(1, *hours));
  }
  invites_.push_back(inv);
  Json j = {{"code", inv.code}, {"createdBy", inv.created_by}};
  if (!inv.note.empty()) j["note"] = inv.note;
  j["created"] = Stamp(inv.created);
  j["expires"] = Stamp(inv.expires);
  if (inv.max_uses != 0) j["maxUses"] = inv.max_uses;
  j["uses"] = 0;
  return {200, j};
}

Reply ControlState::CreateNodeKey(const std::string& token, const Json& body) {
  std::lock_guard<std::mutex> lock(mu_);
  ControlAccount* a = Authenticated(token);
  if (a == nullptr) return Unauthorized();
  ControlNodeKey k;
  k.value = NewToken("qnk-", 20);
  k.account_id = a->id;
  k.description = TextMember(body, "description");
  k.reusable = Flag(body, "reusable");
  k.ephemeral = Flag(body, "ephemeral");
  k.preauthorized = Flag(body, "preauthorized");
  if (body.contains("tags") && body["tags"].is_array()) {
    for (const Json& t : body["tags"]) {
      if (t.is_string()) k.tags.push_back(t.get<std::string>());
    }
  }
  k.created = Now();
  k.expiry = AddHours(k.created, Number(body, "expiresInHours").value_or(24 * kDefaultNodeKeyDays));
  node_keys_.push_back(k);
  Json j = {{"Value", k.value}};
  if (!k.description.empty()) j["Description"] = k.description;
  if (k.reusable) j["Reusable"] = true;
  if (k.ephemeral) j["Ephemeral"] = true;
  if (k.preauthorized) j["Preauthorized"] = true;
  if (!k.tags.empty()) j["Tags"] = k.tags;
  j["Created"] = Stamp(k.created);
  j["Expiry"] = Stamp(k.expiry);
  j["Redeemed"] = 0;
  return {200, j};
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

std::string ControlState::SendEmailCode(const std::string& address) {
  std::array<uint8_t, 3> raw{};
  (void)lib::sys::RandomBytes(raw);  // a stand-in's code need not be secret, only well formed
  std::string code = lib::Sprintf("%06d", ((raw[0] << 16) | (raw[1] << 8) | raw[2]) % 1000000);
  email_codes_[address] = code;
  return code;
}

Reply ControlState::Email(const std::string& token, const std::string& action, const Json& body) {
  std::lock_guard<std::mutex> lock(mu_);
  ControlAccount* a = Authenticated(token);
  if (a == nullptr) return Unauthorized();
  const std::string code = TextMember(body, "code");
  if (action == "send") {
    const std::string address = TextMember(body, "email");
    if (address.find('@') == std::string::npos) return Fail(400, "邮箱地址无效", "email_invalid");
    pending_email_[a->id] = address;
    SendEmailCode(address);
    return {200, {{"sent", true}, {"email", address}, {"expiresInSeconds", 600}}};
  }
  if (action == "verify") {
    auto pending = pending_email_.find(a->id);
    if (pending == pending_email_.end()) return Fail(400, "没有待验证的邮箱", "no_pending_email");
    if (code.empty() || email_codes_[pending->second] != code) {
      return Fail(400, "验证码错误", "code_invalid");
    }
    a->email = pending->second;
    a->email_verified = true;
    a->email_verified_at = Now();
    pending_email_.erase(pending);
    return {200, {{"account", AccountJSON(*a)}}};
  }
  if (action == "change/send") {
    const std::string address = TextMember(body, "email");
    if (!a->email_verified) return Fail(400, "请先绑定并验证邮箱", "no_verified_email");
    if (address.find('@') == std::string::npos) return Fail(400, "邮箱地址无效", "email_invalid");
    EmailChange change{address, SendEmailCode(a->email), SendEmailCode(address), false};
    email_changes_[a->id] = change;
    return {
        200,
        {{"sent", true}, {"oldEmail", a->email}, {"newEmail", address}, {"expiresInSeconds", 600}}};
  }
  auto change = email_changes_.find(a->id);
  if (action == "change/cancel") {
    bool had = change != email_changes_.end();
    if (had) email_changes_.erase(change);
    return {200, {{"cancelled", had}}};
  }
  if (action == "change/verify-old" || action == "change/confirm") {
    if (change == email_changes_.end()) return Fail(400, "没有进行中的邮箱更换", "no_change");
    if (action == "change/verify-old") {
      if (code != change->second.old_code) return Fail(400, "验证码错误", "code_invalid");
      change->second.old_verified = true;
      return {200, {{"oldVerified", true}}};
    }
    if (!change->second.old_verified) return Fail(400, "请先验证旧邮箱", "old_not_verified");
    if (code != change->second.new_code) return Fail(400, "验证码错误", "code_invalid");
    a->email = change->second.new_email;
    a->email_verified_at = Now();
    email_changes_.erase(change);
    return {200, {{"account", AccountJSON(*a)}}};
  }
  return Fail(404, "not found", "not_found");
}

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
    if (d.secret != secret || secret.empty()) continue;
    Json j = {{"status", d.status}};
    if (d.status == "waiting") {
      j["expiresInSeconds"] = std::max<int64_t>(1, d.expires.Sub(Now()).count() / 1000000000);
    }
    if (d.status == "expired") j["message"] = "this approval request expired";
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

std::string ControlState::RedeemNodeKey(const std::string& value) {
  std::lock_guard<std::mutex> lock(mu_);
  if (value.empty()) return settings_.node_auth_required ? "a node credential is required" : "";
  for (ControlNodeKey& k : node_keys_) {
    if (k.value != value) continue;
    if (!k.expiry.IsZero() && !Now().Before(k.expiry)) return "node key expired";
    if (!k.reusable && k.redeemed > 0) return "node key already used";
    k.redeemed++;
    return "";
  }
  return "invalid node key";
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
    if (approve) {
      ControlNodeKey k;
      k.value = NewToken("qnk-", 20);
      k.account_id = a->id;
      k.description = d.description;
      k.created = Now();
      k.expiry = AddHours(k.created, 24 * kDefaultNodeKeyDays);
      node_keys_.push_back(k);
      d.auth_key = k.value;
    }
    return {};
  }
  return lib::Errorf("no device authorization %q", code);
}

lib::Error ControlState::ExpireDevice(const std::string& code) {
  std::lock_guard<std::mutex> lock(mu_);
  for (ControlDevice& d : devices_) {
    if (d.code == code) {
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
    return Fail(409, e.message(), "device_not_waiting");
  }
  return {200, {{"status", approve ? "approved" : "denied"}}};
}

}  // namespace quelmo::testing
