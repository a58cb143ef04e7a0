/*
 * Implements the text forms and parsers behind BoundValue, mapping the parsers' NumError results
 * onto two shared error values. Each ParseValue parses into a local first and copies it into the
 * target only on success.
 */
#include "lib/flag/value.h"

#include "lib/flag/number.h"
#include "lib/format.h"

namespace quelmo::lib::flag {

const Error& ErrParse() {
  // A function-local static is built on the first call, and the same object is returned on every
  // call after.
  static const Error e = Error::New("parse error");
  return e;
}

const Error& ErrRange() {
  static const Error e = Error::New("value out of range");
  return e;
}

namespace {

// Commits a parsed value only when parsing succeeded.
template <class T>
Error Assign(NumError e, const T& parsed, T& target) {
  // kSyntax breaks out to the final return, which also covers any value outside the enum.
  switch (e) {
    case NumError::kNone:
      target = parsed;
      return {};
    case NumError::kRange:
      return ErrRange();
    case NumError::kSyntax:
      break;
  }
  return ErrParse();
}

}  // namespace

std::string FormatValue(const std::string& v) { return v; }
std::string FormatValue(bool v) { return v ? "true" : "false"; }
std::string FormatValue(int64_t v) { return std::to_string(v); }
std::string FormatValue(uint64_t v) { return std::to_string(v); }
std::string FormatValue(double v) { return FormatFloatV(v); }
std::string FormatValue(Duration v) { return FormatDuration(v); }

Error ParseValue(std::string_view text, std::string& v) {
  v = std::string(text);
  return {};
}

Error ParseValue(std::string_view text, bool& v) {
  bool b = false;
  return Assign(ParseBool(text, b), b, v);
}

Error ParseValue(std::string_view text, int64_t& v) {
  int64_t n = 0;
  return Assign(ParseInt(text, n), n, v);
}

Error ParseValue(std::string_view text, uint64_t& v) {
  uint64_t n = 0;
  return Assign(ParseUint(text, n), n, v);
}

Error ParseValue(std::string_view text, double& v) {
  double f = 0;
  return Assign(ParseFloat(text, f), f, v);
}

Error ParseValue(std::string_view text, Duration& v) {
  Result<Duration> d = ParseDuration(text);
  // Any duration error becomes a parse error; no range error is reported for durations.
  if (d.err) return ErrParse();
  v = d.value;
  return {};
}

}  // namespace quelmo::lib::flag
