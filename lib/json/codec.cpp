/*
 * Holds the out-of-line parts of the typed JSON codecs: reading strings, booleans, doubles and
 * integers of any width from a parsed `Value`, writing a generic `Value` back through a `Writer`,
 * and parsing text. Every decoder reports a wrong JSON type through `TypeError`, and callers wrap
 * errors with `FieldError` as they return outward. That builds chains such as "Owner: Name: json:
 * cannot unmarshal ...". `Parse` turns the parser's exceptions into the same messages the codecs
 * use, so text errors and type errors read alike.
 */
#include "lib/json/codec.h"

#include <cmath>

#include "lib/format.h"

namespace quelmo::lib::json {

// All three numeric kinds (signed, unsigned and float) fall to the default and read "number"; a
// discarded value reads "value".
const char* TypeName(const Value& v) {
  switch (v.type()) {
    case Value::value_t::null: return "null";
    case Value::value_t::boolean: return "bool";
    case Value::value_t::string: return "string";
    case Value::value_t::array: return "array";
    case Value::value_t::object: return "object";
    case Value::value_t::binary: return "binary";
    case Value::value_t::discarded: return "value";
    default: return "number";
  }
}

// For example, a number found where a string is wanted gives "json: cannot unmarshal number into a
// value of type string".
Error TypeError(const Value& v, std::string_view want) {
  return Errorf("json: cannot unmarshal %s into a value of type %s", TypeName(v), want);
}

// Each enclosing member adds its own prefix, so a failure two records deep reads "Owner: Name:
// ...".
Error FieldError(std::string_view field, const Error& e) {
  return Errorf("%s: %w", field, e);
}

// The search is linear so that document order is kept. A repeated name returns its existing slot,
// keeping its first place while the caller overwrites the value; a new name is appended holding
// null.
Value& UnknownMembers::Slot(std::string key) {
  for (auto& [name, value] : items) {
    if (name == key) return value;
  }
  return items.emplace_back(std::move(key), Value()).second;
}

Error Codec<std::string>::Decode(const Value& j, std::string& v) {
  if (!j.is_string()) return TypeError(j, "string");
  v = j.get_ref<const std::string&>();
  return {};
}

Error Codec<bool>::Decode(const Value& j, bool& v) {
  if (!j.is_boolean()) return TypeError(j, "bool");
  v = j.get<bool>();
  return {};
}

Error Codec<double>::Decode(const Value& j, double& v) {
  if (!j.is_number()) return TypeError(j, "number");
  v = j.get<double>();
  return {};
}

// The parser stores a non-negative integer as unsigned, so that branch checks only `max`. For
// example, 2147483648 into an `int32_t` exceeds `max` and "overflows an integer".
Error DecodeInt(const Value& j, int64_t& out, int64_t min, int64_t max) {
  if (j.is_number_integer()) {
    if (j.is_number_unsigned()) {
      uint64_t u = j.get<uint64_t>();
      if (u > static_cast<uint64_t>(max)) return Errorf("json: number %d overflows an integer", u);
      out = static_cast<int64_t>(u);
      return {};
    }
    int64_t v = j.get<int64_t>();
    if (v < min || v > max) return Errorf("json: number %d overflows an integer", v);
    out = v;
    return {};
  }
  if (j.is_number_float()) {
    double d = j.get<double>();
    // Every whole number in range arrives as an integer; a float at the very
    // edge (-2^63 exactly) was written out of range and rounded onto it.
    const bool at_edge = d <= -0x1p63 || d >= 0x1p63;
    if (d == std::trunc(d) && !at_edge && d >= static_cast<double>(min) &&
        d <= static_cast<double>(max)) {
      // Whole numbers written with an exponent ("1e3") still fit.
      out = static_cast<int64_t>(d);
      return {};
    }
    // For example, -9223372036854775809 does not fit an integer, so it arrives as a float that
    // rounds onto -2^63 and is refused here, printed as -9.223372036854776e+18; 1.5 is refused
    // because it is not whole.
    return Errorf("json: cannot unmarshal number %v into an integer", d);
  }
  return TypeError(j, "integer");
}

// A negative integer is stored as signed, not unsigned, so it skips the first branch and is
// refused with its value. For example, -1 into a `uint8_t` gives "cannot unmarshal number -1 into
// an unsigned integer".
Error DecodeUint(const Value& j, uint64_t& out, uint64_t max) {
  if (j.is_number_unsigned()) {
    uint64_t u = j.get<uint64_t>();
    if (u > max) return Errorf("json: number %d overflows an integer", u);
    out = u;
    return {};
  }
  if (j.is_number_integer()) return Errorf("json: cannot unmarshal number %d into an unsigned integer", j.get<int64_t>());
  if (j.is_number_float()) {
    double d = j.get<double>();
    if (d == std::trunc(d) && d >= 0 && d <= static_cast<double>(max)) {
      out = static_cast<uint64_t>(d);
      return {};
    }
    return Errorf("json: cannot unmarshal number %v into an unsigned integer", d);
  }
  return TypeError(j, "integer");
}

// Recurses through the value. Members come in the `Value`'s own order, and each number keeps its
// stored kind, so a large unsigned value is not written as a double; null, binary and discarded
// values all write null.
void Codec<Value>::Encode(Writer& w, const Value& v) {
  switch (v.type()) {
    case Value::value_t::object:
      w.BeginObject();
      for (auto it = v.begin(); it != v.end(); ++it) {
        w.Key(it.key());
        Encode(w, it.value());
      }
      w.EndObject();
      break;
    case Value::value_t::array:
      w.BeginArray();
      for (const Value& e : v) Encode(w, e);
      w.EndArray();
      break;
    case Value::value_t::string:
      w.String(v.get_ref<const std::string&>());
      break;
    case Value::value_t::boolean:
      w.Bool(v.get<bool>());
      break;
    case Value::value_t::number_integer:
      w.Int(v.get<int64_t>());
      break;
    case Value::value_t::number_unsigned:
      w.Uint(v.get<uint64_t>());
      break;
    case Value::value_t::number_float:
      w.Double(v.get<double>());
      break;
    default:
      w.Null();
  }
}

// Only JSON's four white-space characters count, and empty text gives the same end-of-input error.
Error CheckNotBlank(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) i++;
  if (i == text.size()) return Error::New("unexpected end of JSON input");
  return {};
}

Error SyntaxErrorAt(size_t offset, std::optional<char> c) {
  if (!c) return Error::New("unexpected end of JSON input");
  return Errorf("invalid character %q at offset %d in JSON input", *c, offset);
}

// The parser counts bytes from 1, so the reported byte is moved back by one. When the resulting
// index lies past the last byte of the text, the error reads as the end of input instead of naming
// a character.
Error SyntaxError(std::string_view text, size_t byte) {
  size_t at = byte > 0 ? byte - 1 : 0;
  return SyntaxErrorAt(at, at < text.size() ? std::optional<char>(text[at]) : std::nullopt);
}

// Blank text is caught first so that it gets the end-of-input message. `out` is assigned only when
// parsing succeeds, and any other library exception is reported as "invalid JSON".
Error Parse(std::string_view text, Value& out) {
  if (Error e = CheckNotBlank(text)) return e;
  try {
    out = Value::parse(text.begin(), text.end());
  } catch (const nlohmann::json::parse_error& e) {
    return SyntaxError(text, e.byte);
  } catch (const nlohmann::json::exception& e) {
    return Errorf("invalid JSON: %s", e.what());
  }
  return {};
}

}  // namespace quelmo::lib::json
