// The client of the coordination server's account API: JSON over HTTPS under
// "/api/". One Client serves one command; it keeps no state beyond its
// configuration and the bearer token, which login and logout change, so it is
// not shared between concurrent tasks.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "control/accounts/records.h"
#include "lib/context.h"
#include "lib/duration.h"
#include "lib/error.h"
#include "lib/http/client.h"
#include "lib/json/decode.h"
#include "lib/strings.h"

namespace quelmo::accounts {

// "accounts: not logged in": what loading a missing session returns; compare
// with Is.
const lib::Error& ErrNotLoggedIn();

// The server refused: any answer whose status is not 200. Found through
// wrapping with lib::Error::As<APIError>().
struct APIError {
  int Status = 0;
  std::string Message;
  bool MFARequired = false;  // the account needs a two-step code
  std::string Code;          // a machine-readable reason, may be empty

  std::string Error() const;
};

class Client {
 public:
  // Normalised server URL without a trailing "/".
  std::string BaseURL;
  // Sends the requests; the platform's default client when null.
  std::shared_ptr<lib::http::Client> HTTP;
  // Bearer token; no Authorization header while empty.
  std::string Token;
  // Sent as "registrationSource" by Register.
  std::string RegistrationSource;

  // Keeps the token without surrounding white space.
  void SetToken(std::string_view token);

  lib::Result<accounts::ServerInfo> ServerInfo(const lib::Context& ctx);
  // Both keep the answer's token when it has one.
  lib::Result<accounts::Session> Register(const lib::Context& ctx, std::string_view username,
                                          std::string_view password, std::string_view display_name,
                                          std::string_view invite);
  lib::Result<accounts::Session> LoginWithCode(const lib::Context& ctx, std::string_view username,
                                               std::string_view password, std::string_view label,
                                               std::string_view code);
  // The account of the token; none when the answer names none.
  lib::Result<std::optional<accounts::Account>> Me(const lib::Context& ctx);
  // `max_uses` negative means unlimited; `validity` zero or less means none.
  lib::Result<accounts::Invite> CreateInvite(const lib::Context& ctx, std::string_view note,
                                             int64_t max_uses, lib::Duration validity);
  lib::Result<accounts::NodeKey> CreateNodeKey(const lib::Context& ctx,
                                               std::string_view description, bool reusable,
                                               bool ephemeral, bool preauthorized,
                                               const std::optional<std::vector<std::string>>& tags,
                                               lib::Duration expiry);
  // Never absent: an empty list when the server has none.
  lib::Result<std::vector<accounts::Service>> Services(const lib::Context& ctx);
  lib::Result<std::map<std::string, lib::json::Value>> Plan(const lib::Context& ctx);
  // One e-mail binding step with its JSON data; the answer's JSON text as
  // received (empty for an empty answer).
  lib::Result<std::string> EmailAction(const lib::Context& ctx, std::string_view operation,
                                       std::string_view data);
  lib::Result<accounts::DeviceAuth> StartDeviceAuth(const lib::Context& ctx,
                                                    std::string_view machine_key,
                                                    std::string_view hostname, std::string_view os,
                                                    std::string_view arch, std::string_view version,
                                                    std::string_view description);
  lib::Result<accounts::DeviceAuthResult> PollDeviceAuth(const lib::Context& ctx,
                                                         std::string_view device_secret);
  // Ends the session on the server; the token is cleared whatever happens.
  lib::Error Logout(const lib::Context& ctx);

  // Decodes a 200 answer's body; the callee decides what it means.
  using Decoder = std::function<lib::Error(std::string_view body)>;

  // The one exchange every operation uses: `body` is the JSON request (none
  // for nullopt); `decode` receives a non-empty 200 answer (nothing when null).
  // The token, the request's `secrets` and any password in the server URL are
  // replaced by "<redacted>" in its errors, whatever the server echoes (short
  // chosen secrets excepted, see lib::Redact); text from the server has its
  // control characters escaped.
  lib::Error Do(const lib::Context& ctx, std::string_view method, std::string_view path,
                const std::optional<std::string>& body, const Decoder& decode,
                const std::vector<lib::Secret>& secrets = {});

  // A Decoder that reads the answer into a record.
  template <class T>
  static Decoder decodeInto(T* answer) {
    return [answer](std::string_view text) { return lib::json::Unmarshal(text, *answer); };
  }
};

// A client for the server URL: white space trimmed, "https://" put in front
// unless the URL names http:// or https:// (in any case, then lower-cased),
// trailing "/" removed. It acts as `token` (white space trimmed) when there is
// one.
lib::Result<Client> New(std::string_view raw_url, std::string_view token = {});

}  // namespace quelmo::accounts
