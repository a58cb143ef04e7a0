// The member names of a record and the lookup of a member read from JSON
// text: exactly, or else ignoring ASCII case.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace quelmo::lib::json::decode {

// A record frame keeps one bit per field.
inline constexpr size_t kMaxFields = 64;

// The member names of a record, in its Fields order, and where to look
// first for each name: most members are matched exactly, and a record read
// thousands of times would otherwise compare each name with all of them.
class FieldNames {
 public:
  explicit FieldNames(std::vector<std::string_view> names);
  // Index of the field `key` names, exactly or else ignoring case, or -1.
  int Match(std::string_view key, bool& exact) const;
  std::string_view operator[](size_t i) const { return names_[i]; }

 private:
  static size_t Slot(std::string_view key);
  std::vector<std::string_view> names_;
  std::array<int8_t, 256> slots_;  // a field whose name has this slot, or -1 for none or many
};

}  // namespace quelmo::lib::json::decode
