// The bug report's JSON: every key replaced by a stable label or removed, and
// every URL password hidden, so a report can be shared without giving away
// what identifies a device or lets one in.
#pragma once

#include <string>
#include <string_view>

#include "lib/error.h"
#include "lib/json/codec.h"

namespace quelmo::cli {

// "<key:" + the first 8 hex digits of the SHA-256 of text + ">": the same key
// always gets the same label, so a report can still be read across sections.
std::string KeyLabel(std::string_view text);

// Replaces key values and key-named members of a generic JSON value: members
// named like a key field get "<redacted>", members named by a key text are
// renamed to their KeyLabel, everything else is walked recursively, with URL
// passwords in strings and member names replaced (lib::RedactURLPasswords).
lib::json::Value RedactKeys(const lib::json::Value& v);

// Steps after encoding for MarshalRedacted: reads the compact JSON text back
// as a generic value with every number a double, redacts it, and writes it
// indented by two spaces with members sorted and HTML characters unescaped.
lib::Result<std::string> RedactJSON(std::string_view json);

// The value's JSON with every key redacted, for the bug report.
template <class T>
lib::Result<std::string> MarshalRedacted(const T& value) {
  return RedactJSON(lib::json::Marshal(value, {.escape_html = false, .indent = ""}));
}

}  // namespace quelmo::cli
