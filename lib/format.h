// printf-style formatting with the verbs the messages use: %v and %s (a value in
// its plain text: a string as it is, a duration in compact form, a float by
// FormatFloatV, a bool as true or false), %q (Quote; a char between single
// quotes), %d, %x, %f, %c and %w (an error's text). Widths count characters, not
// bytes or display columns; a verb without an argument shows as "%!d(MISSING)"
// (for %d). Errorf keeps the %w argument as the cause so Is/As still find it.
#pragma once

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>

#include "lib/duration.h"
#include "lib/error.h"

namespace quelmo::lib {

// Text this program laid out itself (a table, an indented document) handed to
// Textf as an argument: printed as it is, line breaks and tabs included.
struct Verbatim {
  std::string_view text;
};

class FormatArg {
 public:
  enum class Kind { kString, kInt, kUint, kFloat, kBool, kError, kDuration, kChar };

  FormatArg(std::string_view s) : kind_(Kind::kString), str_(s) {}
  FormatArg(const std::string& s) : kind_(Kind::kString), str_(s) {}
  FormatArg(const char* s) : kind_(Kind::kString), str_(s) {}
  FormatArg(Verbatim v) : kind_(Kind::kString), verbatim_(true), str_(v.text) {}
  FormatArg(char c) : kind_(Kind::kChar), i_(static_cast<unsigned char>(c)) {}
  FormatArg(bool b) : kind_(Kind::kBool), i_(b) {}
  template <std::signed_integral T>
  FormatArg(T v) : kind_(Kind::kInt), i_(v) {}
  template <std::unsigned_integral T>
  requires(!std::same_as<T, bool>) FormatArg(T v) : kind_(Kind::kUint), u_(v) {}
  FormatArg(double v) : kind_(Kind::kFloat), f_(v) {}
  FormatArg(const Error& e) : kind_(Kind::kError), err_(&e), str_(e.message()) {}
  FormatArg(Duration d) : kind_(Kind::kDuration), i_(d.count()) {}

  Kind kind() const { return kind_; }
  std::string_view str() const { return str_; }
  int64_t i() const { return i_; }
  uint64_t u() const { return u_; }
  double f() const { return f_; }
  const Error* err() const { return err_; }
  bool verbatim() const { return verbatim_; }

 private:
  Kind kind_;
  bool verbatim_ = false;
  int64_t i_ = 0;
  uint64_t u_ = 0;
  double f_ = 0;
  const Error* err_ = nullptr;
  std::string_view str_;
};

// How string and error arguments reach the result.
enum class ArgText {
  kAsIs,
  // Control characters escaped (EscapeControls), line breaks and tabs included,
  // so that only the format lays out lines and cells.
  kEscaped,
};

std::string VFormat(std::string_view format, std::initializer_list<FormatArg> args,
                    Error* wrapped = nullptr, ArgText arg_text = ArgText::kAsIs);

template <class... A>
std::string Sprintf(std::string_view format, const A&... args) {
  return VFormat(format, {FormatArg(args)...});
}

// Text for a person to read: the format is this program's layout, and every
// string or error argument is outside text until marked Verbatim, so it can
// neither move the cursor nor forge a line or a cell. The command layer prints
// through this alone.
template <class... A>
std::string Textf(std::string_view format, const A&... args) {
  return VFormat(format, {FormatArg(args)...}, nullptr, ArgText::kEscaped);
}

template <class... A>
Error Errorf(std::string_view format, const A&... args) {
  Error cause;
  std::string text = VFormat(format, {FormatArg(args)...}, &cause);
  return Error::Wrap(std::move(text), std::move(cause));
}

// A float64 as %v shows it: the shortest digits that read back as the same
// value, in exponent form with at least two exponent digits ("1e+06", "1.5e-05")
// when the decimal exponent is below -4 or 6 and more, plainly otherwise
// ("0.0001", "123456").
std::string FormatFloatV(double v);

}  // namespace quelmo::lib
