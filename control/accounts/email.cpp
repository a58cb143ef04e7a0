/*
 * Runs a named email operation against the accounts server and returns the server's JSON answer as
 * text. The name is looked up in a fixed table. "profile" does a GET of /api/me, and every other
 * name POSTs the caller's data, or "{}" when it is empty, after checking that it parses as JSON.
 * The decoder only confirms that the answer is JSON and keeps it trimmed.
 */
#include <string>

#include "control/accounts/accounts.h"
#include "lib/format.h"
#include "lib/json/codec.h"
#include "lib/strings.h"

namespace quelmo::accounts {

namespace {

struct emailOperation {
  std::string_view name;
  std::string_view path;  // empty: GET /api/me
};

// Names must stay unique: the lookup keeps the last match.
constexpr emailOperation kEmailOperations[] = {
    {"profile", ""},
    {"send", "/api/email/send"},
    {"verify", "/api/email/verify"},
    {"change-send", "/api/email/change/send"},
    {"verify-old", "/api/email/change/verify-old"},
    {"confirm", "/api/email/change/confirm"},
    {"cancel", "/api/email/change/cancel"},
};

}  // namespace

lib::Result<std::string> Client::EmailAction(const lib::Context& ctx, std::string_view operation,
                                             std::string_view data) {
  const emailOperation* op = nullptr;
  for (const emailOperation& o : kEmailOperations) {
    if (o.name == operation) op = &o;
  }
  // An unknown operation fails before any request is made.
  if (op == nullptr) return {{}, lib::Error::New("不支持的邮箱操作")};

  // The answer goes to the desktop app as received, once it is known to be JSON.
  std::string answer;
  // The answer is stored only when it parses, so a non-JSON answer leaves it empty and returns the
  // parse error.
  Decoder keep = [&answer](std::string_view text) {
    lib::json::Value parsed;
    if (lib::Error e = lib::json::Parse(text, parsed)) return e;
    answer = std::string(lib::TrimSpace(text));
    return lib::Error();
  };
  if (op->path.empty()) {
    lib::Error err = Do(ctx, "GET", "/api/me", std::nullopt, keep);
    // The answer and the error go back together; the answer is empty unless the decoder ran and
    // succeeded.
    return {std::move(answer), err};
  }
  std::string body = data.empty() ? "{}" : std::string(data);
  lib::json::Value parsed;
  if (lib::Error e = lib::json::Parse(body, parsed)) {
    return {{}, lib::Errorf("accounts: encoding request: %w", e)};
  }
  lib::Error err = Do(ctx, "POST", op->path, body, keep);
  return {std::move(answer), err};
}

}  // namespace quelmo::accounts
