// The records the coordination server's account API exchanges. Members are
// written in declaration order; reading matches keys ignoring letter case and
// skips unknown members. Instants are always written, the zero one included.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lib/duration.h"
#include "lib/json/codec.h"
#include "lib/json/time_codec.h"
#include "lib/time.h"

namespace quelmo::accounts {

using lib::json::kOmitEmpty;

struct Account {
  int64_t ID = 0;
  std::string Username;
  std::string RegistrationSource;
  std::string DisplayName;
  std::string Email;
  bool EmailVerified = false;
  lib::Time EmailVerifiedAt;
  int64_t UserID = 0;
  bool Admin = false;
  bool Disabled = false;
  lib::Time Created;
  lib::Time LastLogin;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("id", s.ID);
    v("username", s.Username);
    v("registrationSource", s.RegistrationSource);
    v("displayName", s.DisplayName, kOmitEmpty);
    v("email", s.Email, kOmitEmpty);
    v("emailVerified", s.EmailVerified);
    v("emailVerifiedAt", s.EmailVerifiedAt);
    v("userID", s.UserID);
    v("admin", s.Admin, kOmitEmpty);
    v("disabled", s.Disabled, kOmitEmpty);
    v("created", s.Created);
    v("lastLogin", s.LastLogin);
  }
};

// The answer of register and login.
struct Session {
  std::string Token;
  lib::Time Expires;
  std::optional<accounts::Account> Account;
  std::string Warning;
  bool FirstUser = false;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("token", s.Token);
    v("expires", s.Expires);
    v("account", s.Account, kOmitEmpty);
    v("warning", s.Warning, kOmitEmpty);
    v("isFirstUser", s.FirstUser, kOmitEmpty);
  }
};

struct ServerInfo {
  std::string Domain;
  std::string ControlKey;  // "controlkey:" text form
  int64_t Version = 0;
  int64_t Accounts = 0;
  bool OpenRegister = false;
  bool InviteRequired = false;
  bool FirstAccountIsAdmin = false;
  bool NodeAuthRequired = false;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("domain", s.Domain);
    v("controlKey", s.ControlKey);
    v("version", s.Version);
    v("accounts", s.Accounts);
    v("openRegister", s.OpenRegister);
    v("inviteRequired", s.InviteRequired);
    v("firstAccountIsAdmin", s.FirstAccountIsAdmin);
    v("nodeAuthRequired", s.NodeAuthRequired);
  }
};

struct Invite {
  std::string Code;
  int64_t CreatedBy = 0;
  std::string Note;
  lib::Time Created;
  lib::Time Expires;  // the zero instant means no expiry
  int64_t MaxUses = 0;
  int64_t Uses = 0;
  std::vector<std::string> UsedBy;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("code", s.Code);
    v("createdBy", s.CreatedBy);
    v("note", s.Note, kOmitEmpty);
    v("created", s.Created);
    v("expires", s.Expires);
    v("maxUses", s.MaxUses, kOmitEmpty);
    v("uses", s.Uses);
    v("usedBy", s.UsedBy, kOmitEmpty);
  }
};

// A node credential; its keys start with a capital letter.
struct NodeKey {
  std::string Value;
  std::string Description;
  bool Reusable = false;
  bool Ephemeral = false;
  bool Preauthorized = false;
  std::vector<std::string> Tags;
  lib::Time Created;
  lib::Time Expiry;
  int64_t Redeemed = 0;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("Value", s.Value);
    v("Description", s.Description, kOmitEmpty);
    v("Reusable", s.Reusable, kOmitEmpty);
    v("Ephemeral", s.Ephemeral, kOmitEmpty);
    v("Preauthorized", s.Preauthorized, kOmitEmpty);
    v("Tags", s.Tags, kOmitEmpty);
    v("Created", s.Created);
    v("Expiry", s.Expiry);
    v("Redeemed", s.Redeemed);
  }
};

// One entry of the service directory.
struct Service {
  std::string Name;
  std::string Kind;
  std::string URL;
  std::string Device;
  std::string DNSName;
  std::string Address;
  int64_t Port = 0;
  bool Online = false;
  bool Published = false;
  bool Shared = false;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("name", s.Name);
    v("kind", s.Kind);
    v("url", s.URL);
    v("device", s.Device);
    v("dnsName", s.DNSName);
    v("address", s.Address);
    v("port", s.Port);
    v("online", s.Online);
    v("published", s.Published, kOmitEmpty);
    v("shared", s.Shared, kOmitEmpty);
  }
};

// A started device authorization. The durations are never written as JSON.
struct DeviceAuth {
  std::string Code;
  std::string DeviceSecret;
  std::string VerificationURL;
  lib::Duration ExpiresIn{};
  lib::Duration Interval{};

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("code", s.Code);
    v("deviceSecret", s.DeviceSecret);
    v("verificationUrl", s.VerificationURL);
  }
};

// One poll of a device authorization. ExpiresIn is never written as JSON.
struct DeviceAuthResult {
  std::string Status;  // "approved", "denied", "expired" or "waiting"
  std::string Message;
  lib::Duration ExpiresIn{};
  std::string AuthKey;  // the node credential issued on approval
  std::optional<accounts::Account> Account;
  std::string MachineKey;
  std::string Hostname;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("status", s.Status);
    v("message", s.Message, kOmitEmpty);
    v("authKey", s.AuthKey, kOmitEmpty);
    v("account", s.Account, kOmitEmpty);
    v("machineKey", s.MachineKey, kOmitEmpty);
    v("hostname", s.Hostname, kOmitEmpty);
  }
};

}  // namespace quelmo::accounts
