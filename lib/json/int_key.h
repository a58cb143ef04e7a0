// Integer map keys are written as their decimal text, as object member names.
#pragma once

#include <charconv>
#include <string>
#include <string_view>
#include <type_traits>

#include "lib/format.h"
#include "lib/json/codec.h"

namespace quelmo::lib::json {

template <class T>
struct KeyCodec<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
  static std::string ToKey(T k) { return std::to_string(k); }
  static Error FromKey(std::string_view s, T& k) {
    T v{};
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size() || s.empty()) {
      return Errorf("json: cannot unmarshal number %s into an integer map key", s);
    }
    k = v;
    return {};
  }
};

}  // namespace quelmo::lib::json
