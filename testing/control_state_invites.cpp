/*
 * Creates invitations and node credentials, and checks a credential when a node registers.
 * Register consumes invitations. Node credentials come from CreateNodeKey or from an approved
 * device, both through IssueNodeKey, and RedeemNodeKey counts each use. Request bodies are read
 * leniently: a missing or mistyped member reads as absent.
 */
#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <utility>

#include "testing/control_state.h"
#include "testing/control_state_replies.h"
#include "testing/json_text.h"

namespace quelmo::testing {

namespace {

constexpr int64_t kDefaultNodeKeyDays = 90;

// Only a JSON true counts; "true", 1 or a non-object body read as false.
bool Flag(const Json& body, const char* key) {
  if (!body.is_object()) return false;
  auto it = body.find(key);
  return it != body.end() && it->is_boolean() && it->get<bool>();
}

// Only integer numbers count, so 2.5 or "5" read as absent.
std::optional<int64_t> Number(const Json& body, const char* key) {
  if (!body.is_object()) return std::nullopt;
  auto it = body.find(key);
  if (it == body.end() || !it->is_number_integer()) return std::nullopt;
  return it->get<int64_t>();
}

lib::Time AddHours(const lib::Time& t, int64_t hours) { return t.Add(std::chrono::hours(hours)); }

}  // namespace

// Seeded invitations have created_by 0, so no account is recorded as their creator.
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
  // A missing maxUses means 0, which Register treats as a single use. The range check runs after
  // NewCode, so a rejected request still advances counter_.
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
  // maxUses is left out for the single-use default, while expires is stamped even when it is zero.
  if (inv.max_uses != 0) j["maxUses"] = inv.max_uses;
  j["uses"] = 0;
  return {200, j};
}

// The caller holds mu_. The returned reference points into node_keys_ and stays valid only until
// the next push_back there. Without hours, the key lasts 24 × 90 = 2160 hours.
ControlNodeKey& ControlState::IssueNodeKey(int64_t account_id, std::string description,
                                           std::optional<int64_t> hours) {
  ControlNodeKey k;
  k.value = NewToken("qnk-", 20);
  k.account_id = account_id;
  k.description = std::move(description);
  k.created = Now();
  k.expiry = AddHours(k.created, hours.value_or(24 * kDefaultNodeKeyDays));
  node_keys_.push_back(std::move(k));
  return node_keys_.back();
}

Reply ControlState::CreateNodeKey(const std::string& token, const Json& body) {
  std::lock_guard<std::mutex> lock(mu_);
  ControlAccount* a = Authenticated(token);
  if (a == nullptr) return Unauthorized();
  ControlNodeKey& k =
      IssueNodeKey(a->id, TextMember(body, "description"), Number(body, "expiresInHours"));
  k.reusable = Flag(body, "reusable");
  k.ephemeral = Flag(body, "ephemeral");
  k.preauthorized = Flag(body, "preauthorized");
  // Non-string tags are skipped rather than rejected.
  if (body.contains("tags") && body["tags"].is_array()) {
    for (const Json& t : body["tags"]) {
      if (t.is_string()) k.tags.push_back(t.get<std::string>());
    }
  }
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

std::string ControlState::RedeemNodeKey(const std::string& value) {
  std::lock_guard<std::mutex> lock(mu_);
  // An empty value is an error only when the server requires node authentication.
  if (value.empty()) return settings_.node_auth_required ? "a node credential is required" : "";
  for (ControlNodeKey& k : node_keys_) {
    if (k.value != value) continue;
    // Expiry is checked before use, so an expired reusable key is refused; reusable keys count
    // redemptions without a limit.
    if (!k.expiry.IsZero() && !Now().Before(k.expiry)) return "node key expired";
    if (!k.reusable && k.redeemed > 0) return "node key already used";
    k.redeemed++;
    return "";
  }
  return "invalid node key";
}

}  // namespace quelmo::testing
