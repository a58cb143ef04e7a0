#include "control/accounts/api_error.h"

#include <cctype>
#include <string>
#include <utility>

#include "control/accounts/accounts.h"
#include "lib/format.h"
#include "lib/json/decode.h"
#include "lib/strings.h"
#include "lib/url.h"

namespace quelmo::accounts {

namespace {

struct errorEnvelope {
  std::string error;
  bool mfaRequired = false;
  std::string code;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("error", s.error);
    v("mfaRequired", s.mfaRequired);
    v("code", s.code);
  }
};

// Member names whose values grant access: session and API tokens, device
// secrets, passwords, node credentials ("Value" of a node key).
bool isCredential(std::string_view name) {
  std::string lower;
  for (char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (std::string_view word :
       {"token", "secret", "password", "passwd", "authkey", "apikey", "privatekey", "credential"}) {
    if (lower.find(word) != std::string::npos) return true;
  }
  return lower == "value";
}

// Replaces the values of credential members anywhere in the document; true
// when there was one.
bool redactCredentials(lib::json::OrderedValue& v) {
  bool found = false;
  if (v.is_object()) {
    for (auto it = v.begin(); it != v.end(); ++it) {
      if (isCredential(it.key())) {
        it.value() = "<redacted>";
        found = true;
      } else {
        found |= redactCredentials(it.value());
      }
    }
  } else if (v.is_array()) {
    for (auto& e : v) found |= redactCredentials(e);
  }
  return found;
}

// The body as the error message: as received, unless it carries a credential.
std::string bodyMessage(std::string_view body) {
  std::string text(lib::TrimSpace(body));
  auto doc = lib::json::OrderedValue::parse(text, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded() || !redactCredentials(doc)) return text;
  return doc.dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace);
}

}  // namespace

std::string APIError::Error() const {
  switch (Status) {
    case 401:
    case 403:
    case 409:
    case 429:
      return "accounts: " + Message;
    default:
      return lib::Sprintf("accounts: server returned %d: %s", Status, Message);
  }
}

lib::Error errorFromAnswer(int status, std::string_view body,
                           const std::vector<lib::Secret>& secrets) {
  APIError api{status, "", false, ""};
  errorEnvelope envelope;
  std::string message;
  if (!lib::json::Unmarshal(body, envelope).ok() || envelope.error.empty()) {
    message = bodyMessage(body);
  } else {
    message = std::move(envelope.error);
    api.MFARequired = envelope.mfaRequired;
    api.Code = envelope.code;
  }
  api.Message = lib::ForeignMessage(lib::RedactURLPasswords(lib::Redact(message, secrets)));
  std::string text = api.Error();
  return lib::Error::WithPayload(std::move(text), std::move(api));
}

}  // namespace quelmo::accounts
