/*
 * Keeps header fields as an ordered list of name/value pairs and matches names case-insensitively.
 * Set drops every field with that name, then appends. Add appends. Get returns the first match, or
 * "" when none matches.
 */
#include <algorithm>
#include <cctype>

#include "lib/http/client.h"

namespace quelmo::lib::http {
namespace {

bool EqualFold(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // Casting to unsigned char first avoids passing a negative char to tolower.
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

void Header::Set(std::string name, std::string value) {
  std::erase_if(fields_, [&](const auto& f) { return EqualFold(f.first, name); });
  Add(std::move(name), std::move(value));
}

void Header::Add(std::string name, std::string value) {
  fields_.emplace_back(std::move(name), std::move(value));
}

std::string Header::Get(std::string_view name) const {
  for (const auto& [k, v] : fields_) {
    if (EqualFold(k, name)) return v;
  }
  return "";
}

}  // namespace quelmo::lib::http
