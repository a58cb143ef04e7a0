#include "cli/redact.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "lib/format.h"
#include "lib/sys/sha256.h"
#include "lib/url.h"

namespace quelmo::cli {

namespace json = lib::json;

namespace {

// Members whose values are keys or signatures.
constexpr std::array<std::string_view, 11> kRedactedMembers = {
    "Key",
    "AuthKey",
    "Machine",
    "NodeKey",
    "DiscoKey",
    "PublicKey",
    "MachineKey",
    "KeySignature",
    "NetworkLockKey",
    "PrivateNodeKey",
    "OldPrivateNodeKey",
};

// Key texts used as member names, as in the peer map of a status.
constexpr std::array<std::string_view, 8> kKeyPrefixes = {
    "nodekey:", "mkey:",     "discokey:",     "controlkey:",
    "privkey:", "mprivkey:", "discoprivkey:", "controlprivkey:",
};

bool IsRedactedMember(std::string_view name) {
  return std::find(kRedactedMembers.begin(), kRedactedMembers.end(), name) !=
         kRedactedMembers.end();
}

bool IsKeyText(std::string_view name) {
  return std::any_of(kKeyPrefixes.begin(), kKeyPrefixes.end(),
                     [&](std::string_view p) { return name.starts_with(p); });
}

// Redacted output treats every number as a double, as a generic decode does:
// integers past 2^53 lose precision and values from 1e21 print in exponent form.
void NumbersToDoubles(json::Value& v) {
  if (v.is_number_unsigned()) {
    v = static_cast<double>(v.get<uint64_t>());
  } else if (v.is_number_integer()) {
    v = static_cast<double>(v.get<int64_t>());
  } else if (v.is_structured()) {
    for (json::Value& e : v) NumbersToDoubles(e);
  }
}

}  // namespace

std::string KeyLabel(std::string_view text) {
  return "<key:" + lib::sys::Sha256Hex(text).substr(0, 8) + ">";
}

json::Value RedactKeys(const json::Value& v) {
  if (v.is_array()) {
    json::Value out = json::Value::array();
    for (const json::Value& e : v) out.push_back(RedactKeys(e));
    return out;
  }
  // A server URL, in a setting or a health message, may carry a password.
  if (v.is_string()) return lib::RedactURLPasswords(v.get_ref<const std::string&>());
  if (!v.is_object()) return v;
  json::Value out = json::Value::object();
  for (auto it = v.begin(); it != v.end(); ++it) {
    const std::string& name = it.key();
    if (IsRedactedMember(name)) {
      out[name] = "<redacted>";
    } else if (IsKeyText(name)) {
      out[KeyLabel(name)] = RedactKeys(it.value());
    } else {
      out[lib::RedactURLPasswords(name)] = RedactKeys(it.value());
    }
  }
  return out;
}

lib::Result<std::string> RedactJSON(std::string_view text) {
  json::Value generic;
  if (lib::Error e = json::Parse(text, generic)) {
    return {{}, lib::Errorf("decoding JSON for redaction: %w", e)};
  }
  NumbersToDoubles(generic);
  // Members come out sorted because generic objects are ordered maps; the
  // encoder never ends the text with a line break.
  return {json::Marshal(RedactKeys(generic), {.escape_html = false, .indent = "  "}), {}};
}

}  // namespace quelmo::cli
