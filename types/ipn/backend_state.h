// The node's life-cycle state as the daemon names it.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "lib/json/codec.h"

namespace quelmo::ipn {

// kNoState is the empty name; String() shows it as "NoState", while str() and the JSON form keep
// it empty.
inline constexpr std::string_view kNoState = "";
inline constexpr std::string_view kNeedsLogin = "NeedsLogin";
inline constexpr std::string_view kNeedsMachineAuth = "NeedsMachineAuth";
inline constexpr std::string_view kStopped = "Stopped";
inline constexpr std::string_view kStarting = "Starting";
inline constexpr std::string_view kRunning = "Running";

// Holds any name, not only the constants above, so a name the daemon sends that is not listed here
// still round-trips.
class BackendState {
 public:
  BackendState() = default;
  // Implicit conversions let a constant or a string be passed or compared wherever a BackendState
  // is expected.
  BackendState(std::string s) : s_(std::move(s)) {}  // NOLINT: a state is its name
  BackendState(std::string_view s) : s_(s) {}        // NOLINT
  BackendState(const char* s) : s_(s) {}             // NOLINT

  const std::string& str() const { return s_; }
  bool empty() const { return s_.empty(); }
  // The state, or "NoState" when the daemon has none yet.
  std::string String() const { return s_.empty() ? "NoState" : s_; }

  // Comparison is exact and case-sensitive on the stored name.
  friend bool operator==(const BackendState&, const BackendState&) = default;
  friend bool operator==(const BackendState& a, std::string_view b) { return a.s_ == b; }
  friend bool operator==(const BackendState& a, const char* b) { return a.s_ == b; }

 private:
  std::string s_;
};

}  // namespace quelmo::ipn

namespace quelmo::lib::json {

template <>
struct Codec<ipn::BackendState> {
  static void Encode(Writer& w, const ipn::BackendState& s) { w.String(s.str()); }
  // Decoding goes through the string codec, so for a value that is not a string it returns that
  // error and leaves s unchanged.
  static Error Decode(const Value& j, ipn::BackendState& s) {
    std::string text;
    if (Error e = Codec<std::string>::Decode(j, text)) return e;
    s = ipn::BackendState(std::move(text));
    return {};
  }
  // Lets omit-empty fields skip a state that has no name.
  static bool IsEmpty(const ipn::BackendState& s) { return s.empty(); }
};

}  // namespace quelmo::lib::json
