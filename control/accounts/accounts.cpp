#include "control/accounts/accounts.h"

#include <chrono>
#include <utility>

#include "control/accounts/api_error.h"
#include "control/accounts/server_url.h"
#include "lib/format.h"
#include "lib/http/default_client.h"
#include "lib/io.h"
#include "lib/strings.h"
#include "lib/url.h"
#include "lib/utf8.h"

namespace quelmo::accounts {

namespace {

// Answers are read into memory up to this size; a longer one is cut, which
// makes a JSON answer fail to decode.
constexpr int64_t kMaxAnswer = 1 << 20;
// Enough of a refusal to explain it.
constexpr int64_t kMaxRefusal = 64 << 10;

constexpr char kDefaultLabel[] = "quelmo client";

struct registerRequest {
  std::string username;
  std::string password;
  std::string displayName;
  std::string invite;
  std::string label;
  std::string registrationSource;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("username", s.username);
    v("password", s.password);
    v("displayName", s.displayName);
    v("invite", s.invite);
    v("label", s.label);
    v("registrationSource", s.registrationSource);
  }
};

struct loginRequest {
  std::string username;
  std::string password;
  std::string label;
  std::string code;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("username", s.username);
    v("password", s.password);
    v("label", s.label);
    v("code", s.code, kOmitEmpty);
  }
};

struct meEnvelope {
  std::optional<accounts::Account> account;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("account", s.account);
  }
};

struct inviteRequest {
  std::string note;
  std::optional<int64_t> maxUses;
  std::optional<int64_t> expiresInHours;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("note", s.note);
    v("maxUses", s.maxUses, kOmitEmpty);
    v("expiresInHours", s.expiresInHours, kOmitEmpty);
  }
};

struct nodeKeyRequest {
  std::string description;
  bool reusable = false;
  bool ephemeral = false;
  bool preauthorized = false;
  std::optional<std::vector<std::string>> tags;  // null when the caller has none
  std::optional<int64_t> expiresInHours;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("description", s.description);
    v("reusable", s.reusable);
    v("ephemeral", s.ephemeral);
    v("preauthorized", s.preauthorized);
    v("tags", s.tags);
    v("expiresInHours", s.expiresInHours, kOmitEmpty);
  }
};

// Whole hours, truncated toward zero (30 minutes is 0); none unless positive.
std::optional<int64_t> expiresInHours(lib::Duration d) {
  if (d <= lib::Duration::zero()) return std::nullopt;
  return std::chrono::duration_cast<std::chrono::hours>(d).count();
}

template <class T>
std::optional<std::string> encode(const T& request) {
  return lib::json::Marshal(request);
}

std::string trimmed(std::string_view s) { return std::string(lib::TrimSpace(s)); }

// Credentials are sent as typed: invalid UTF-8 would be rewritten on the way
// into JSON, so two different passwords could log in as one.
lib::Error checkCredentials(const std::vector<lib::Secret>& credentials) {
  for (const lib::Secret& c : credentials) {
    if (!lib::ValidUTF8(c.text)) {
      return lib::Error::New(
          "accounts: a user name, password, code or key is not valid UTF-8; nothing was sent");
    }
  }
  return {};
}

}  // namespace

const lib::Error& ErrNotLoggedIn() {
  static const lib::Error e = lib::Error::New("accounts: not logged in");
  return e;
}

lib::Result<Client> New(std::string_view raw_url, std::string_view token) {
  std::string url = BaseURL(raw_url);
  if (url.empty()) return {{}, lib::Error::New("accounts: no server URL")};
  if (lib::Error e = lib::ParseURL(url).err) {
    return {{}, lib::Errorf("accounts: invalid server URL %q: %w", raw_url, e)};
  }
  Client c;
  c.BaseURL = std::move(url);
  c.SetToken(token);
  return {std::move(c), {}};
}

void Client::SetToken(std::string_view token) { Token = trimmed(token); }

lib::Error Client::Do(const lib::Context& ctx, std::string_view method, std::string_view path,
                      const std::optional<std::string>& body, const Decoder& decode,
                      const std::vector<lib::Secret>& secrets) {
  if (lib::Error e = checkCredentials(secrets)) return e;
  std::vector<lib::Secret> hidden = secrets;
  hidden.push_back({Token});
  auto redact = [&hidden](const lib::Error& e) {
    if (!e) return e;
    std::string text = lib::RedactURLPasswords(lib::Redact(e.message(), hidden));
    return text == e.message() ? e : lib::Error::Wrap(std::move(text), e);
  };

  lib::http::Request request;
  request.method = std::string(method);
  request.target = BaseURL + std::string(path);
  std::optional<lib::StringReader> reader;
  if (body) {
    reader.emplace(*body);
    request.body = &*reader;
    request.content_length = static_cast<int64_t>(body->size());
    request.header.Set("Content-Type", "application/json");
  }
  if (!Token.empty()) request.header.Set("Authorization", "Bearer " + Token);

  std::shared_ptr<lib::http::Client> http = HTTP ? HTTP : lib::http::DefaultClient();
  auto [response, send_err] = http->Do(ctx, request);
  if (send_err) return redact(lib::Errorf("accounts: %s %s: %w", method, path, send_err));

  const int64_t limit = response.status_code == 200 ? kMaxAnswer : kMaxRefusal;
  auto [text, read_err] = lib::ReadAll(*response.body, limit);
  response.body->Close();
  if (read_err) return redact(lib::Errorf("accounts: reading response: %w", read_err));

  if (response.status_code != 200) {
    return errorFromAnswer(response.status_code, text, hidden);
  }
  if (decode && !text.empty()) {
    // A value the decoder could not use is quoted in its error.
    if (lib::Error e = decode(text))
      return redact(lib::Errorf("accounts: decoding response: %w", e));
  }
  return {};
}

lib::Result<accounts::ServerInfo> Client::ServerInfo(const lib::Context& ctx) {
  accounts::ServerInfo info;
  lib::Error err = Do(ctx, "GET", "/api/server-info", std::nullopt, decodeInto(&info));
  return {std::move(info), err};
}

lib::Result<accounts::Session> Client::Register(const lib::Context& ctx, std::string_view username,
                                                std::string_view password,
                                                std::string_view display_name,
                                                std::string_view invite) {
  registerRequest req{std::string(username), std::string(password), std::string(display_name),
                      std::string(invite),   kDefaultLabel,         RegistrationSource};
  accounts::Session session;
  if (lib::Error e = checkCredentials({{req.username}})) return {{}, e};
  if (lib::Error e = Do(ctx, "POST", "/api/register", encode(req), decodeInto(&session),
                        {{req.password, lib::Secret::kChosen}})) {
    return {{}, e};
  }
  if (!session.Token.empty()) Token = session.Token;
  return {std::move(session), {}};
}

lib::Result<accounts::Session> Client::LoginWithCode(const lib::Context& ctx,
                                                     std::string_view username,
                                                     std::string_view password,
                                                     std::string_view label,
                                                     std::string_view code) {
  loginRequest req{std::string(username), std::string(password),
                   label.empty() ? std::string(kDefaultLabel) : std::string(label),
                   std::string(code)};
  accounts::Session session;
  if (lib::Error e = checkCredentials({{req.username}})) return {{}, e};
  if (lib::Error e = Do(ctx, "POST", "/api/login", encode(req), decodeInto(&session),
                        {{req.password, lib::Secret::kChosen}, {req.code, lib::Secret::kChosen}})) {
    return {{}, e};
  }
  if (!session.Token.empty()) Token = session.Token;
  return {std::move(session), {}};
}

lib::Result<std::optional<accounts::Account>> Client::Me(const lib::Context& ctx) {
  meEnvelope envelope;
  lib::Error err = Do(ctx, "GET", "/api/me", std::nullopt, decodeInto(&envelope));
  if (err) return {{}, err};
  return {std::move(envelope.account), {}};
}

lib::Result<accounts::Invite> Client::CreateInvite(const lib::Context& ctx, std::string_view note,
                                                   int64_t max_uses, lib::Duration validity) {
  inviteRequest req{std::string(note), std::nullopt, expiresInHours(validity)};
  if (max_uses < 0) {
    req.maxUses = -1;
  } else if (max_uses > 0) {
    req.maxUses = max_uses;
  }
  accounts::Invite invite;
  lib::Error err = Do(ctx, "POST", "/api/invites", encode(req), decodeInto(&invite));
  return {std::move(invite), err};
}

lib::Result<accounts::NodeKey> Client::CreateNodeKey(
    const lib::Context& ctx, std::string_view description, bool reusable, bool ephemeral,
    bool preauthorized, const std::optional<std::vector<std::string>>& tags, lib::Duration expiry) {
  nodeKeyRequest req{std::string(description), reusable, ephemeral, preauthorized, tags,
                     expiresInHours(expiry)};
  accounts::NodeKey key;
  lib::Error err = Do(ctx, "POST", "/api/node-keys", encode(req), decodeInto(&key));
  return {std::move(key), err};
}

lib::Result<std::vector<accounts::Service>> Client::Services(const lib::Context& ctx) {
  // A null or empty answer leaves the list empty.
  std::vector<accounts::Service> list;
  lib::Error err = Do(ctx, "GET", "/api/services", std::nullopt, decodeInto(&list));
  if (err) return {{}, err};
  return {std::move(list), {}};
}

lib::Result<std::map<std::string, lib::json::Value>> Client::Plan(const lib::Context& ctx) {
  std::map<std::string, lib::json::Value> plan;
  lib::Error err = Do(ctx, "GET", "/api/plan", std::nullopt, decodeInto(&plan));
  return {std::move(plan), err};
}

lib::Error Client::Logout(const lib::Context& ctx) {
  lib::Error err = Do(ctx, "POST", "/api/logout", std::nullopt, nullptr);
  Token.clear();
  return err;
}

}  // namespace quelmo::accounts
