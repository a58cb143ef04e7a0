// Typed JSON records. A record lists its members once, for both directions:
//
//   struct Ack {
//     std::string Error;
//     template <class S, class V> static void Fields(S& s, V& v) {
//       v("Error", s.Error, json::kOmitEmpty);
//     }
//   };
//
// Writing follows the list order and omits empty members marked kOmitEmpty.
// Reading (lib/json/decode.h) matches keys exactly first, then ignoring case;
// unknown keys are ignored (or kept, see UnknownMembers), null leaves a member
// as it was, and a wrong JSON type is an error. Other types join by specialising Codec<T> (and
// KeyCodec<T> for map keys); a record's Codec may change how it is written, not how it is read.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "lib/error.h"
#include "lib/json/writer.h"

namespace quelmo::lib::json {

using Value = nlohmann::json;                 // parsed document, members sorted by name
using OrderedValue = nlohmann::ordered_json;  // members in document order

enum FieldOption : unsigned { kNone = 0, kOmitEmpty = 1 };

// A JSON text kept as it came and written back as a value.
struct RawMessage {
  std::string text;
  bool empty() const { return text.empty(); }
};

// Members of an object that its record does not list, in document order. A
// record that is read, changed and sent back declares
//   json::UnknownMembers Unknown;
// so that what a newer peer added survives the round trip: they are written
// back after the listed members.
struct UnknownMembers {
  std::vector<std::pair<std::string, Value>> items;
  bool empty() const { return items.empty(); }
  // The slot for `key`: a repeated name replaces the earlier value.
  Value& Slot(std::string key);
};

template <class T, class = void>
struct KeepsUnknown : std::false_type {};
template <class T>
struct KeepsUnknown<T, std::void_t<decltype(std::declval<T&>().Unknown)>>
    : std::is_same<decltype(T::Unknown), UnknownMembers> {};

template <class T, class Enable = void>
struct Codec;  // static void Encode(Writer&, const T&); static bool IsEmpty(const T&)
               // (optional: false when absent); all but records, lists, maps and
               // optionals: static Error Decode(const Value&, T&), handed the value;
               // optional: static Error DecodeString(std::string_view, T&), handed
               // a string value's text, as Decode would read it

template <class T, class Enable = void>
struct KeyCodec;  // static std::string ToKey(const T&); static Error FromKey(std::string_view, T&)

// Type description used in decoding errors ("string", "number", "object" ...).
const char* TypeName(const Value& v);
Error TypeError(const Value& v, std::string_view want);
// Prefixes a decoding error with the member it happened in.
Error FieldError(std::string_view field, const Error& e);

template <class T, class = void>
struct HasIsEmpty : std::false_type {};
template <class T>
struct HasIsEmpty<T, std::void_t<decltype(Codec<T>::IsEmpty(std::declval<const T&>()))>>
    : std::true_type {};

template <class T>
bool IsEmpty(const T& v) {
  if constexpr (HasIsEmpty<T>::value) {
    return Codec<T>::IsEmpty(v);
  } else {
    return false;  // a record is never left out as empty
  }
}

// A codec that gives null a meaning of its own declares
// `static constexpr bool kDecodesNull = true;` and is called for null too.
template <class T, class = void>
struct DecodesNull : std::false_type {};
template <class T>
struct DecodesNull<T, std::void_t<decltype(Codec<T>::kDecodesNull)>>
    : std::bool_constant<Codec<T>::kDecodesNull> {};

template <class T>
void Encode(Writer& w, const T& v) {
  Codec<T>::Encode(w, v);
}

// --- records -------------------------------------------------------------

template <class T, class = void>
struct IsRecord : std::false_type {};

struct FieldProbe {
  template <class F>
  void operator()(const char*, F&, unsigned = kNone) {}
};
template <class T>
struct IsRecord<T,
                std::void_t<decltype(T::Fields(std::declval<T&>(), std::declval<FieldProbe&>()))>>
    : std::true_type {};

class FieldEncoder {
 public:
  explicit FieldEncoder(Writer& w) : w_(w) {}
  template <class F>
  void operator()(Name key, const F& value, unsigned options = kNone) {
    if ((options & kOmitEmpty) && IsEmpty(value)) return;
    w_.Key(key);
    Encode(w_, value);
  }

 private:
  Writer& w_;
};

template <class T>
struct Codec<T, std::enable_if_t<IsRecord<T>::value>> {
  static void Encode(Writer& w, const T& v) {
    w.BeginObject();
    FieldEncoder enc(w);
    T::Fields(v, enc);
    if constexpr (KeepsUnknown<T>::value) {
      for (const auto& [key, value] : v.Unknown.items) {
        w.Key(key);
        json::Encode(w, value);
      }
    }
    w.EndObject();
  }
};

// --- scalars -------------------------------------------------------------

template <>
struct Codec<std::string> {
  static void Encode(Writer& w, const std::string& v) { w.String(v); }
  static Error Decode(const Value& j, std::string& v);
  static bool IsEmpty(const std::string& v) { return v.empty(); }
};

template <>
struct Codec<bool> {
  static void Encode(Writer& w, bool v) { w.Bool(v); }
  static Error Decode(const Value& j, bool& v);
  static bool IsEmpty(bool v) { return !v; }
};

Error DecodeInt(const Value& j, int64_t& out, int64_t min, int64_t max);
Error DecodeUint(const Value& j, uint64_t& out, uint64_t max);

template <class T>
struct Codec<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
  static void Encode(Writer& w, T v) {
    if constexpr (std::is_signed_v<T>) {
      w.Int(v);
    } else {
      w.Uint(v);
    }
  }
  static Error Decode(const Value& j, T& v) {
    if constexpr (std::is_signed_v<T>) {
      int64_t x = 0;
      Error e = DecodeInt(j, x, std::numeric_limits<T>::min(), std::numeric_limits<T>::max());
      if (!e) v = static_cast<T>(x);
      return e;
    } else {
      uint64_t x = 0;
      Error e = DecodeUint(j, x, std::numeric_limits<T>::max());
      if (!e) v = static_cast<T>(x);
      return e;
    }
  }
  static bool IsEmpty(T v) { return v == 0; }
};

template <>
struct Codec<double> {
  static void Encode(Writer& w, double v) { w.Double(v); }
  static Error Decode(const Value& j, double& v);
  static bool IsEmpty(double v) { return v == 0; }
};

template <>
struct Codec<RawMessage> {
  static void Encode(Writer& w, const RawMessage& v) {
    if (v.text.empty()) {
      w.Null();
    } else {
      w.Raw(v.text);
    }
  }
  static Error Decode(const Value& j, RawMessage& v) {
    v.text = j.dump();
    return {};
  }
  static bool IsEmpty(const RawMessage& v) { return v.text.empty(); }
};

// Generic values (members sorted by name, as a map is written).
template <>
struct Codec<Value> {
  static void Encode(Writer& w, const Value& v);
  static Error Decode(const Value& j, Value& v) {
    v = j;
    return {};
  }
  static bool IsEmpty(const Value& v) { return v.is_null(); }
};

// --- containers ----------------------------------------------------------

// A list, always written as an array; use std::optional<std::vector<T>> where a
// missing list must be written as null.
template <class T>
struct Codec<std::vector<T>> {
  static void Encode(Writer& w, const std::vector<T>& v) {
    w.BeginArray();
    for (const T& e : v) json::Encode(w, e);
    w.EndArray();
  }
  static bool IsEmpty(const std::vector<T>& v) { return v.empty(); }
};

// An optional value is one the peer may leave out: absent is null / omitted.
template <class T>
struct Codec<std::optional<T>> {
  static void Encode(Writer& w, const std::optional<T>& v) {
    if (v) {
      json::Encode(w, *v);
    } else {
      w.Null();
    }
  }
  static bool IsEmpty(const std::optional<T>& v) { return !v.has_value(); }
};

template <>
struct KeyCodec<std::string> {
  static std::string ToKey(const std::string& k) { return k; }
  static Error FromKey(std::string_view s, std::string& k) {
    k = std::string(s);
    return {};
  }
};

template <class K, class T, class C>
struct Codec<std::map<K, T, C>> {
  static void Encode(Writer& w, const std::map<K, T, C>& m) {
    std::vector<std::pair<std::string, const T*>> items;
    items.reserve(m.size());
    for (const auto& [k, v] : m) items.emplace_back(KeyCodec<K>::ToKey(k), &v);
    std::sort(items.begin(), items.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    w.BeginObject();
    for (const auto& [k, v] : items) {
      w.Key(k);
      json::Encode(w, *v);
    }
    w.EndObject();
  }
  static bool IsEmpty(const std::map<K, T, C>& m) { return m.empty(); }
};

// --- entry points --------------------------------------------------------

// Parses JSON text; errors read as the daemon's own decoder words them
// ("unexpected end of JSON input").
Error Parse(std::string_view text, Value& out);
// The error for text that holds nothing but white space, if it does.
Error CheckNotBlank(std::string_view text);
// The error for text the parser stopped reading at `byte` (counted from 1).
Error SyntaxError(std::string_view text, size_t byte);
// The same for the character `c` at `offset`, or the end of the text when none.
Error SyntaxErrorAt(size_t offset, std::optional<char> c);

template <class T>
std::string Marshal(const T& v, WriterOptions options = {}) {
  Writer w(std::move(options));
  Encode(w, v);
  return w.take();
}

}  // namespace quelmo::lib::json
