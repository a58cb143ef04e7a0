/*
 * Parses integer, float and boolean text into values, reporting a syntax error apart from a range
 * error. ParseInt strips the sign and hands the digits to ParseUint, then checks the signed
 * limits. ParseFloat checks the text and strips its underscores in CleanFloat before
 * std::from_chars converts it. UnderscoreOK is the shared rule for underscore placement, applied
 * only once a string is seen to contain an underscore.
 */
#include "lib/flag/number.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace quelmo::lib::flag {

namespace {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsHexDigit(char c) { return IsDigit(c) || (Lower(c) >= 'a' && Lower(c) <= 'f'); }

// Underscores may only stand between digits, or between a base prefix and a digit.
bool UnderscoreOK(std::string_view s) {
  char saw = '^';  // ^ start, 0 digit or prefix, _ underscore, ! anything else
  size_t i = 0;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) s.remove_prefix(1);
  bool hex = false;
  // A prefix counts as a digit, so "0x_ff" passes; only 0x admits the letters a to f as digits.
  if (s.size() >= 2 && s[0] == '0' &&
      (Lower(s[1]) == 'b' || Lower(s[1]) == 'o' || Lower(s[1]) == 'x')) {
    i = 2;
    saw = '0';
    hex = Lower(s[1]) == 'x';
  }
  for (; i < s.size(); i++) {
    if (IsDigit(s[i]) || (hex && IsHexDigit(s[i]))) {
      saw = '0';
      continue;
    }
    if (s[i] == '_') {
      if (saw != '0') return false;
      saw = '_';
      continue;
    }
    // An underscore followed by a non-digit, as in "1_.5", fails.
    if (saw == '_') return false;
    saw = '!';
  }
  return saw != '_';
}

bool EqualFoldASCII(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

// Checks the float syntax and returns the text with underscores removed, or
// false when it is not a number.
bool CleanFloat(std::string_view s, std::string& clean, bool& hex) {
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) i++;
  // hex is set by a "0x" after the optional sign; hexadecimal floats then need a "p" exponent, so
  // "0x1" is rejected while "0x1p-2" reads as 0.25.
  hex = s.size() >= i + 2 && s[i] == '0' && Lower(s[i + 1]) == 'x';
  if (hex) i += 2;
  auto digit = [hex](char c) { return hex ? IsHexDigit(c) : IsDigit(c); };
  bool underscores = false;
  bool digits = false;
  bool dot = false;
  for (; i < s.size(); i++) {
    char c = s[i];
    if (c == '_') {
      underscores = true;
    } else if (c == '.' && !dot) {
      dot = true;
    } else if (digit(c)) {
      digits = true;
    } else {
      // The first character that is not part of the mantissa ends the loop; a second dot lands
      // here too, leaving i short of the end so the later check fails.
      break;
    }
  }
  if (!digits) return false;
  bool exponent = i < s.size() && Lower(s[i]) == (hex ? 'p' : 'e');
  if (hex && !exponent) return false;
  if (exponent) {
    i++;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) i++;
    bool exp_digits = false;
    for (; i < s.size() && (IsDigit(s[i]) || s[i] == '_'); i++) {
      if (s[i] == '_') {
        underscores = true;
      } else {
        exp_digits = true;
      }
    }
    if (!exp_digits) return false;
  }
  if (i != s.size()) return false;
  if (underscores && !UnderscoreOK(s)) return false;
  clean.clear();
  for (char c : s) {
    if (c != '_') clean.push_back(c);
  }
  return true;
}

}  // namespace

NumError ParseUint(std::string_view s, uint64_t& out) {
  if (s.empty()) return NumError::kSyntax;
  const std::string_view whole = s;
  unsigned base = 10;
  // A leading 0 picks the base: 0b, 0o or 0x with at least one more character, otherwise octal
  // with the 0 dropped, so "017" is 15, "0" alone is 0, and "0x" reads "x" as an octal digit and
  // fails.
  if (s[0] == '0') {
    if (s.size() >= 3 && Lower(s[1]) == 'b') {
      base = 2;
      s.remove_prefix(2);
    } else if (s.size() >= 3 && Lower(s[1]) == 'o') {
      base = 8;
      s.remove_prefix(2);
    } else if (s.size() >= 3 && Lower(s[1]) == 'x') {
      base = 16;
      s.remove_prefix(2);
    } else {
      base = 8;
      s.remove_prefix(1);
    }
  }
  constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
  // cutoff is the smallest n for which n * base no longer fits; overflow of the addition is caught
  // apart by n1 < n. For "18446744073709551616" the last step has n = 1844674407370955161, below
  // the cutoff, n * 10 fits, and adding 6 wraps, so the result is kRange.
  const uint64_t cutoff = kMax / base + 1;
  bool underscores = false;
  uint64_t n = 0;
  for (char c : s) {
    unsigned d;
    if (c == '_') {
      underscores = true;
      continue;
    } else if (IsDigit(c)) {
      d = static_cast<unsigned>(c - '0');
    } else if (Lower(c) >= 'a' && Lower(c) <= 'z') {
      d = static_cast<unsigned>(Lower(c) - 'a' + 10);
    } else {
      return NumError::kSyntax;
    }
    if (d >= base) return NumError::kSyntax;
    if (n >= cutoff) return NumError::kRange;
    n *= base;
    uint64_t n1 = n + d;
    if (n1 < n) return NumError::kRange;
    n = n1;
  }
  if (underscores && !UnderscoreOK(whole)) return NumError::kSyntax;
  out = n;
  return NumError::kNone;
}

NumError ParseInt(std::string_view s, int64_t& out) {
  if (s.empty()) return NumError::kSyntax;
  bool neg = false;
  if (s[0] == '+' || s[0] == '-') {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  uint64_t u = 0;
  NumError err = ParseUint(s, u);
  if (err == NumError::kSyntax) return err;
  // 2^63: a positive value must stay below it, while a negative one may equal it, since ~u + 1 of
  // 2^63 converts to the smallest int64_t.
  constexpr uint64_t kCutoff = uint64_t{1} << 63;
  if (err == NumError::kRange || (!neg && u >= kCutoff) || (neg && u > kCutoff)) {
    return NumError::kRange;
  }
  out = neg ? static_cast<int64_t>(~u + 1) : static_cast<int64_t>(u);
  return NumError::kNone;
}

NumError ParseFloat(std::string_view s, double& out) {
  std::string_view body = s;
  bool neg = false;
  if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
    neg = body[0] == '-';
    body.remove_prefix(1);
  }
  if (EqualFoldASCII(body, "inf") || EqualFoldASCII(body, "infinity")) {
    out = neg ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    return NumError::kNone;
  }
  // "nan" is matched against the full text, so "-nan" fails, while inf accepts a sign.
  if (EqualFoldASCII(s, "nan")) {
    out = std::numeric_limits<double>::quiet_NaN();
    return NumError::kNone;
  }
  std::string clean;
  bool hex = false;
  if (!CleanFloat(s, clean, hex)) return NumError::kSyntax;
  std::string_view digits = clean;
  // std::from_chars accepts neither a leading '+' nor the "0x" prefix, so both are cut here and
  // the sign is put back at the end.
  if (digits[0] == '+' || digits[0] == '-') digits.remove_prefix(1);
  if (hex) digits.remove_prefix(2);
  double v = 0;
  auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v,
                                   hex ? std::chars_format::hex : std::chars_format::general);
  if (ec == std::errc::result_out_of_range) {
    // Too large is an error; too small quietly becomes zero or a subnormal.
    v = std::strtod(clean.c_str(), nullptr);
    if (std::isinf(v)) return NumError::kRange;
    out = v;
    return NumError::kNone;
  }
  if (ec != std::errc() || ptr != digits.data() + digits.size()) return NumError::kSyntax;
  out = neg ? -v : v;
  return NumError::kNone;
}

NumError ParseBool(std::string_view s, bool& out) {
  // Only these exact spellings count; mixed case such as "tRUE" is a syntax error.
  for (std::string_view t : {"1", "t", "T", "TRUE", "true", "True"}) {
    if (s == t) {
      out = true;
      return NumError::kNone;
    }
  }
  for (std::string_view f : {"0", "f", "F", "FALSE", "false", "False"}) {
    if (s == f) {
      out = false;
      return NumError::kNone;
    }
  }
  return NumError::kSyntax;
}

}  // namespace quelmo::lib::flag
