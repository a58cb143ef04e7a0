// The values a flag can hold. Each knows its text form (shown as the default
// in help), how to set itself from a command-line text, and the type name the
// help shows for an empty default.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "lib/duration.h"
#include "lib/error.h"

namespace quelmo::lib::flag {

class Value {
 public:
  virtual ~Value() = default;
  virtual std::string String() const = 0;
  // Errors are "parse error" or "value out of range", as the messages quote them.
  virtual Error Set(std::string_view text) = 0;
  virtual bool IsBoolFlag() const { return false; }
  // "string", "int", "duration" ...; empty for booleans, which take no value.
  virtual std::string_view TypeName() const = 0;
};

const Error& ErrParse();
const Error& ErrRange();

// Text forms and parsers of the supported types. A failed parse leaves the
// target unchanged.
std::string FormatValue(const std::string& v);
std::string FormatValue(bool v);
std::string FormatValue(int64_t v);
std::string FormatValue(uint64_t v);
std::string FormatValue(double v);
std::string FormatValue(Duration v);
Error ParseValue(std::string_view text, std::string& v);
Error ParseValue(std::string_view text, bool& v);
Error ParseValue(std::string_view text, int64_t& v);
Error ParseValue(std::string_view text, uint64_t& v);
Error ParseValue(std::string_view text, double& v);
Error ParseValue(std::string_view text, Duration& v);

template <class T>
inline constexpr std::string_view kTypeName = "value";
template <>
inline constexpr std::string_view kTypeName<std::string> = "string";
template <>
inline constexpr std::string_view kTypeName<bool> = "";
template <>
inline constexpr std::string_view kTypeName<int64_t> = "int";
template <>
inline constexpr std::string_view kTypeName<uint64_t> = "uint";
template <>
inline constexpr std::string_view kTypeName<double> = "float";
template <>
inline constexpr std::string_view kTypeName<Duration> = "duration";

// A value of type T kept in the caller's storage (a member of a command's
// options), which must outlive the flag set.
template <class T>
class BoundValue : public Value {
 public:
  explicit BoundValue(T& target) : v_(target) {}
  std::string String() const override { return FormatValue(v_); }
  Error Set(std::string_view text) override { return ParseValue(text, v_); }
  bool IsBoolFlag() const override { return std::is_same_v<T, bool>; }
  std::string_view TypeName() const override { return kTypeName<T>; }

 private:
  T& v_;
};

}  // namespace quelmo::lib::flag
