// A boolean that may be unset. In JSON: null when unset, else true or false;
// as a record member it is always written.
#pragma once

#include <optional>
#include <string>

#include "lib/json/codec.h"

namespace quelmo::opt {

struct Bool {
  bool v = false;
  bool set = false;

  static Bool Of(bool b) { return Bool{b, true}; }
  void Set(bool b) {
    v = b;
    set = true;
  }
  void Clear() { *this = Bool{}; }
  std::optional<bool> Get() const { return set ? std::optional<bool>(v) : std::nullopt; }
  // Set and equal to b.
  bool EqualBool(bool b) const { return set && v == b; }
  // "unset", "true" or "false".
  std::string String() const { return !set ? "unset" : v ? "true" : "false"; }

  friend bool operator==(const Bool&, const Bool&) = default;
};

}  // namespace quelmo::opt

namespace quelmo::lib::json {

template <>
struct Codec<opt::Bool> {
  // Reading null unsets a value that was set before.
  static constexpr bool kDecodesNull = true;

  static void Encode(Writer& w, const opt::Bool& b) {
    if (b.set) {
      w.Bool(b.v);
    } else {
      w.Null();
    }
  }
  static Error Decode(const Value& j, opt::Bool& b) {
    if (j.is_null()) {
      b.Clear();
      return {};
    }
    if (!j.is_boolean()) return TypeError(j, "bool");
    b.Set(j.get<bool>());
    return {};
  }
};

}  // namespace quelmo::lib::json
