// Reading a text member of a JSON record the stand-ins were sent, whatever the
// record holds.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace quelmo::testing {

// The member `key` of `record` when it is a string; "" for anything else,
// including a record that is not an object.
inline std::string TextMember(const nlohmann::json& record, const char* key) {
  if (!record.is_object()) return "";
  auto it = record.find(key);
  return it != record.end() && it->is_string() ? it->get<std::string>() : "";
}

}  // namespace quelmo::testing
