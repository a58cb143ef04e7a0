/*
 * Finds which field a member name read from JSON text belongs to. The constructor hashes each name
 * into one of 256 slots and keeps a slot only when exactly one name lands in it; Match first
 * checks that slot's single candidate, then scans every name exactly, then every name ignoring
 * ASCII case, reporting through `exact` which way matched.
 */
#include "lib/json/field_names.h"

#include <cstdint>
#include <cstring>
#include <utility>

namespace quelmo::lib::json::decode {

namespace {

bool EqualFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// Names are compared as two words where they can be: most are 8 to 16 bytes
// long, and a call per member of thousands of records adds up.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  const size_t n = a.size();
  // For 8 to 16 bytes the two 8-byte loads overlap and together cover every byte: for 12, bytes 0
  // to 7 and 4 to 11.
  if (n < 8 || n > 16) return a == b;
  uint64_t a0, a1, b0, b1;
  std::memcpy(&a0, a.data(), 8);
  std::memcpy(&a1, a.data() + n - 8, 8);
  std::memcpy(&b0, b.data(), 8);
  std::memcpy(&b1, b.data() + n - 8, 8);
  return ((a0 ^ b0) | (a1 ^ b1)) == 0;
}

}  // namespace

size_t FieldNames::Slot(std::string_view key) {
  if (key.empty()) return 0;
  const auto byte = [&](size_t i) {
    return static_cast<size_t>(static_cast<unsigned char>(key[i]));
  };
  // For "id": 2*31 + 105*7 + 100*3 + 100 = 1197, and 1197 & 255 = 173.
  return (key.size() * 31 + byte(0) * 7 + byte(key.size() / 2) * 3 + byte(key.size() - 1)) & 255;
}

FieldNames::FieldNames(std::vector<std::string_view> names) : names_(std::move(names)) {
  slots_.fill(-1);
  std::array<bool, 256> shared{};
  for (size_t i = 0; i < names_.size(); i++) {
    const size_t slot = Slot(names_[i]);
    if (slots_[slot] >= 0) shared[slot] = true;
    slots_[slot] = static_cast<int8_t>(i);
  }
  // A shared slot is cleared; Match's scans then find its names.
  for (size_t slot = 0; slot < shared.size(); slot++) {
    if (shared[slot]) slots_[slot] = -1;
  }
}

int FieldNames::Match(std::string_view key, bool& exact) const {
  exact = true;
  if (const int i = slots_[Slot(key)]; i >= 0 && SameName(key, names_[static_cast<size_t>(i)])) {
    return i;
  }
  for (size_t i = 0; i < names_.size(); i++) {
    if (key == names_[i]) return static_cast<int>(i);
  }
  exact = false;
  for (size_t i = 0; i < names_.size(); i++) {
    if (EqualFold(key, names_[i])) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace quelmo::lib::json::decode
