// What the stand-in coordination server knows: accounts with passwords and
// optional two-step codes, sessions that end on logout, invitations, node
// credentials, e-mail binding, the service directory, the plan and device
// authorizations a test (or a person at the approval page) decides. Every
// account API call is a method here that returns the status and JSON body the
// server answers with, so the rules can be exercised without HTTP.
//
// The methods live by part: control_state_accounts.cpp (accounts and
// sessions), _invites.cpp (invitations and node credentials), _email.cpp and
// _devices.cpp (device authorizations); control_state.cpp holds the server's
// information, directory and plan, and the copies tests read back.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "lib/error.h"
#include "lib/time.h"

namespace quelmo::testing {

using Json = nlohmann::json;

struct ControlSettings {
  std::string domain = "ovrel.example";
  std::string control_key = "controlkey:" + std::string(64, 'd');
  int64_t version = 1;
  bool open_register = true;
  bool invite_required = false;
  bool first_account_is_admin = true;
  bool node_auth_required = true;
  // Offset (seconds east of UTC) the server writes its instants in.
  int time_offset = 0;
  int64_t session_days = 30;
  int64_t device_expires_seconds = 600;
  int64_t device_interval_seconds = 1;
  // Put into every session token, node credential and device secret issued, so
  // a test can look for them wherever they must not appear.
  std::string secret_marker;
};

struct ControlAccount {
  int64_t id = 0;
  std::string username;
  std::string password;
  std::string display_name;
  bool admin = false;
  bool disabled = false;
  // The current two-step code; empty for an account without one.
  std::string two_step_code;
  std::vector<std::string> recovery_codes;  // each works once
  std::string email;
  bool email_verified = false;
  lib::Time email_verified_at;
  lib::Time created;
  lib::Time last_login;
  std::string registration_source;
};

struct ControlSession {
  std::string token;
  int64_t account_id = 0;
  std::string label;
  lib::Time expires;
  bool ended = false;
};

struct ControlInvite {
  std::string code;
  int64_t created_by = 0;
  std::string note;
  lib::Time created;
  lib::Time expires;     // zero: no expiry
  int64_t max_uses = 0;  // 0: once; -1: unlimited
  std::vector<std::string> used_by;
};

struct ControlNodeKey {
  std::string value;
  int64_t account_id = 0;
  std::string description;
  bool reusable = false;
  bool ephemeral = false;
  bool preauthorized = false;
  std::vector<std::string> tags;
  lib::Time created;
  lib::Time expiry;
  int64_t redeemed = 0;
};

struct ControlDevice {
  std::string code;  // shown to the person approving
  std::string secret;
  std::string machine_key;
  std::string hostname;
  std::string os;
  std::string arch;
  std::string version;
  std::string description;
  std::string status = "waiting";  // "approved", "denied", "expired"
  int64_t decided_by = 0;
  std::string auth_key;  // issued on approval
  lib::Time expires;
};

// A pending e-mail change: both addresses must be confirmed with their codes.
struct EmailChange {
  std::string new_email;
  std::string old_code;
  std::string new_code;
  bool old_verified = false;
};

// An answer of the account API.
struct Reply {
  int status = 200;
  Json body;
};

class ControlState {
 public:
  explicit ControlState(ControlSettings settings = {});

  ControlSettings settings();
  void set_settings(ControlSettings settings);

  // Seeds an account directly (no invitation, no checks); returns its id.
  int64_t AddAccount(const std::string& username, const std::string& password, bool admin = false,
                     const std::string& two_step_code = "");
  // Sets the recovery codes of an account.
  void SetRecoveryCodes(const std::string& username, std::vector<std::string> codes);
  // Adds an invitation and returns its code.
  std::string AddInvite(int64_t max_uses = 0, lib::Time expires = {});

  // Whether a token names a live session.
  bool TokenWorks(const std::string& token);
  // Ends every session, as a server-side revocation would.
  void EndAllSessions();

  std::vector<ControlAccount> accounts();
  std::vector<ControlSession> sessions();
  std::vector<ControlInvite> invites();
  std::vector<ControlNodeKey> node_keys();
  std::vector<ControlDevice> devices();
  // The code last sent to an address by an e-mail action ("" if none).
  std::string last_email_code(const std::string& address);

  void set_services(Json services);
  void set_plan(Json plan);

  // The node daemon's use of a node credential: "" when it registers a node
  // (a key that is not reusable works once; none is needed on a server that
  // does not require one), else why not.
  std::string RedeemNodeKey(const std::string& value);

  // Approves or denies a waiting device authorization as `username`.
  lib::Error DecideDevice(const std::string& code, const std::string& username, bool approve);
  // Lets a device authorization run out.
  lib::Error ExpireDevice(const std::string& code);

  // The account API. `token` is the bearer token ("" when none was sent).
  Reply ServerInfo();
  Reply Register(const Json& body);
  Reply Login(const Json& body);
  Reply Me(const std::string& token);
  Reply Logout(const std::string& token);
  Reply CreateInvite(const std::string& token, const Json& body);
  Reply CreateNodeKey(const std::string& token, const Json& body);
  Reply Services(const std::string& token);
  Reply Plan(const std::string& token);
  // `action` is the path after "/api/email/": "send", "verify", "change/send" ...
  Reply Email(const std::string& token, const std::string& action, const Json& body);
  // `base_url` is where the approval page is served ("http://127.0.0.1:PORT").
  Reply DeviceStart(const Json& body, const std::string& base_url);
  Reply DevicePoll(const Json& body);
  // The approval page's decision: signs in with the password first.
  Reply DeviceDecide(const std::string& code, const std::string& username,
                     const std::string& password, bool approve);

 private:
  lib::Time Now() const;
  ControlAccount* FindAccount(const std::string& username);
  ControlAccount* FindAccount(int64_t id);
  // The account of a live session, or null.
  ControlAccount* Authenticated(const std::string& token);
  Json AccountJSON(const ControlAccount& a) const;
  Json SessionJSON(const ControlSession& s, const ControlAccount& a, bool first_user) const;
  std::string NewToken(const char* prefix, size_t bytes);
  std::string NewCode();
  // A new node credential of the account, valid for `hours` (or the usual
  // 90 days), kept with the others.
  ControlNodeKey& IssueNodeKey(int64_t account_id, std::string description,
                               std::optional<int64_t> hours = std::nullopt);
  std::string SendEmailCode(const std::string& address);
  void ExpireDevices();

  std::mutex mu_;
  ControlSettings settings_;
  int64_t next_id_ = 1;
  uint64_t counter_ = 0;
  std::vector<ControlAccount> accounts_;
  std::vector<ControlSession> sessions_;
  std::vector<ControlInvite> invites_;
  std::vector<ControlNodeKey> node_keys_;
  std::vector<ControlDevice> devices_;
  std::map<int64_t, EmailChange> email_changes_;
  std::map<int64_t, std::string> pending_email_;    // address awaiting verification
  std::map<std::string, std::string> email_codes_;  // address -> last code sent
  Json services_;
  Json plan_;
};

}  // namespace quelmo::testing
