/*
 * Looks up accounts and sessions, and answers registration, login, the current-account query and
 * logout. A session is a token with an owner, an expiry and an ended flag. Every token-taking
 * method checks it through Authenticated, which requires a live, unexpired session whose account
 * exists and is not disabled. Register and Login each open a new session lasting session_days,
 * while logout and EndAllSessions only flag sessions as ended and never remove them.
 */
#include <algorithm>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "testing/control_state.h"
#include "testing/control_state_replies.h"
#include "testing/json_text.h"

namespace quelmo::testing {

namespace {

constexpr size_t kMinPassword = 8;

}  // namespace

// Linear scan returning a pointer into accounts_, valid only until accounts_ grows; the caller
// holds mu_.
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

// Any live session with this token counts. A session at exactly its expiry instant is already dead
// because Before is strict. A live session whose account is missing or disabled returns null at
// once, without looking further.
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
  // Optional members are left out rather than sent empty or false. emailVerified and the three
  // instants are always present, and Stamp gets zero times for an account that never verified or
  // logged in.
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

// Skips every Register check, including the invitation and first-admin rules, and leaves
// last_login zero.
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
  // An unknown username is ignored silently.
  if (ControlAccount* a = FindAccount(username)) a->recovery_codes = std::move(codes);
}

bool ControlState::TokenWorks(const std::string& token) {
  std::lock_guard<std::mutex> lock(mu_);
  return Authenticated(token) != nullptr;
}

void ControlState::EndAllSessions() {
  std::lock_guard<std::mutex> lock(mu_);
  for (ControlSession& s : sessions_) s.ended = true;
}

Reply ControlState::Register(const Json& body) {
  std::lock_guard<std::mutex> lock(mu_);
  const std::string username = TextMember(body, "username");
  const std::string password = TextMember(body, "password");
  const std::string code = TextMember(body, "invite");
  // The checks run in a fixed order, so an empty username reports username_required even when the
  // password is also short. Password length counts bytes.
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
      // There is no break, so with duplicate codes the last one wins.
      if (inv.code == code) invite = &inv;
    }
    // max_uses 0 and 1 both allow one use, 3 allows three, and -1 never runs out. A zero expiry
    // never passes, and reaching the expiry instant exactly counts as expired.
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

  // Read before the push, so only the very first account can be made admin and flagged
  // isFirstUser.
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

  // The session lasts 24 × session_days hours, so the default 30 gives 720 hours from now.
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
    // A matching recovery code is checked before the current code and then erased, so each one
    // signs in once; the current two-step code can be reused.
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
  // Marks every session with this token ended, not only the one Authenticated found.
  for (ControlSession& s : sessions_) {
    if (s.token == token) s.ended = true;
  }
  return {200, {{"loggedOut", true}}};
}

}  // namespace quelmo::testing
