/*
 * Formats printf-style text. VFormat walks the format, copies literal runs, parses each directive
 * into a Directive of flags, width, precision and verb, and takes the next argument. Render turns
 * that argument into text for the verb; then a precision cuts strings, escaping is applied when
 * asked for, and Pad applies the width. An error given to %w is copied out through the wrapped
 * pointer, and FormatFloatV supplies the plain %v form of floats.
 */
#include "lib/format.h"

#include <charconv>
#include <cstdio>
#include <cstring>

#include "lib/quote.h"
#include "lib/strings.h"
#include "lib/utf8.h"

namespace quelmo::lib {

namespace {

struct Directive {
  bool minus = false, plus = false, sharp = false, space = false, zero = false;
  int width = -1;
  int prec = -1;
  char verb = 'v';
};

// Width, '-' and '0' are left out of the printf spec because Pad applies them afterward, counting
// characters.
std::string FormatNumberWithPrintf(const Directive& directive, double v) {
  std::string f = "%";
  if (directive.plus) f += '+';
  if (directive.space) f += ' ';
  if (directive.sharp) f += '#';
  if (directive.prec >= 0) {
    f += '.';
    f += std::to_string(directive.prec);
  }
  f += directive.verb;
  char buf[512];
  int n = std::snprintf(buf, sizeof(buf), f.c_str(), v);
  return std::string(buf, n > 0 ? static_cast<size_t>(n) : 0);
}

std::string Decimal(const FormatArg& a, const Directive& directive) {
  std::string s;
  if (a.kind() == FormatArg::Kind::kUint) {
    s = std::to_string(a.u());
    // An unsigned value gets '+' whenever asked; a signed one only when not negative, as a minus
    // sign is already there.
    if (directive.plus) s = "+" + s;
  } else {
    s = std::to_string(a.i());
    if (directive.plus && a.i() >= 0) s = "+" + s;
  }
  return s;
}

std::string Hex(const FormatArg& a, bool upper) {
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string out;
  // Strings and errors show two hex digits per byte, so "A" gives "41".
  if (a.kind() == FormatArg::Kind::kString || a.kind() == FormatArg::Kind::kError) {
    for (unsigned char c : a.str()) {
      out.push_back(digits[c >> 4]);
      out.push_back(digits[c & 15]);
    }
    return out;
  }
  bool neg = a.kind() != FormatArg::Kind::kUint && a.i() < 0;
  // Negating in uint64_t gives the magnitude even of the smallest int64_t, and the do-while makes
  // zero print as "0"; -255 gives "-ff".
  uint64_t v = a.kind() == FormatArg::Kind::kUint ? a.u()
               : neg                              ? -static_cast<uint64_t>(a.i())
                                                  : static_cast<uint64_t>(a.i());
  do {
    out.insert(out.begin(), digits[v & 15]);
    v >>= 4;
  } while (v != 0);
  if (neg) out.insert(out.begin(), '-');
  return out;
}

std::string ValueText(const FormatArg& a, const Directive& directive) {
  switch (a.kind()) {
    case FormatArg::Kind::kString:
    case FormatArg::Kind::kError:
      return std::string(a.str());
    case FormatArg::Kind::kInt:
    case FormatArg::Kind::kUint:
      return Decimal(a, directive);
    case FormatArg::Kind::kFloat:
      return FormatFloatV(a.f());
    case FormatArg::Kind::kBool:
      return a.i() ? "true" : "false";
    case FormatArg::Kind::kDuration:
      return FormatDuration(Duration(a.i()));
    case FormatArg::Kind::kChar:
      return std::string(1, static_cast<char>(a.i()));
  }
  return {};
}

std::string Render(const FormatArg& a, const Directive& directive) {
  switch (directive.verb) {
    case 'q':
      if (a.kind() == FormatArg::Kind::kChar || a.kind() == FormatArg::Kind::kInt) {
        std::string r;
        // The code point is UTF-8 encoded and quoted, then the outer double quotes become single
        // ones, so the char x renders as 'x'.
        AppendRune(r, static_cast<char32_t>(a.i()));
        // The quoted rune between single quotes instead of double ones.
        std::string q = Quote(r);
        q.front() = '\'';
        q.back() = '\'';
        return q;
      }
      return Quote(ValueText(a, directive));
    case 'd':
      if (a.kind() == FormatArg::Kind::kChar || a.kind() == FormatArg::Kind::kInt ||
          a.kind() == FormatArg::Kind::kUint || a.kind() == FormatArg::Kind::kDuration) {
        return Decimal(a, directive);
      }
      // Kinds other than char, int, uint and duration show under %d as they would under %v.
      return ValueText(a, directive);
    case 'x':
    case 'X':
      return Hex(a, directive.verb == 'X');
    case 'c': {
      std::string r;
      AppendRune(r, static_cast<char32_t>(a.i()));
      return r;
    }
    case 'f':
    case 'F':
    case 'e':
    case 'E':
    case 'g':
    case 'G': {
      double v = a.kind() == FormatArg::Kind::kFloat  ? a.f()
                 : a.kind() == FormatArg::Kind::kUint ? static_cast<double>(a.u())
                                                      : static_cast<double>(a.i());
      return FormatNumberWithPrintf(directive, v);
    }
    // Any other verb, %v, %s and unlisted ones such as %t alike, shows the plain text.
    default:
      return ValueText(a, directive);
  }
}

bool IsNumeric(const FormatArg& a) {
  auto k = a.kind();
  return k == FormatArg::Kind::kInt || k == FormatArg::Kind::kUint || k == FormatArg::Kind::kFloat;
}

void Pad(std::string& out, const std::string& text, const Directive& directive, bool numeric) {
  size_t n = RuneCount(text);
  if (directive.width < 0 || n >= static_cast<size_t>(directive.width)) {
    out += text;
    return;
  }
  size_t fill = static_cast<size_t>(directive.width) - n;
  if (directive.minus) {
    out += text;
    out.append(fill, ' ');
  } else if (directive.zero && numeric) {
    size_t sign = (!text.empty() && (text[0] == '-' || text[0] == '+')) ? 1 : 0;
    out.append(text, 0, sign);
    out.append(fill, '0');
    out.append(text, sign);
  } else {
    out.append(fill, ' ');
    out += text;
  }
}

}  // namespace

std::string FormatFloatV(double v) {
  char buf[64];
  // Without a precision, to_chars gives the shortest digits that read back as the same double, in
  // scientific form, from which the decimal exponent is read.
  auto res = std::to_chars(buf, buf + sizeof(buf), v, std::chars_format::scientific);
  std::string sci(buf, res.ptr);
  // Shortest digits and decimal exponent from the scientific form.
  size_t epos = sci.find('e');
  if (epos == std::string::npos) return sci;  // inf / nan
  int exp = std::atoi(sci.c_str() + epos + 1);
  // Outside -4 to 5 the mantissa is kept and the exponent rewritten with a sign and at least two
  // digits, as in "1e+06"; otherwise the fixed form is returned, as in "0.5".
  if (exp < -4 || exp >= 6) {
    std::string mant = sci.substr(0, epos);
    char sign = exp < 0 ? '-' : '+';
    int ae = exp < 0 ? -exp : exp;
    char ebuf[16];
    std::snprintf(ebuf, sizeof(ebuf), "%02d", ae);
    return mant + "e" + sign + ebuf;
  }
  res = std::to_chars(buf, buf + sizeof(buf), v, std::chars_format::fixed);
  return std::string(buf, res.ptr);
}

std::string VFormat(std::string_view format, std::initializer_list<FormatArg> args, Error* wrapped,
                    ArgText arg_text) {
  std::string out;
  out.reserve(format.size() + 32);
  const FormatArg* next = args.begin();
  size_t i = 0;
  while (i < format.size()) {
    char c = format[i];
    if (c != '%') {
      size_t j = format.find('%', i);
      if (j == std::string_view::npos) j = format.size();
      out.append(format.substr(i, j - i));
      i = j;
      continue;
    }
    i++;
    // A lone '%' at the end adds a marker and ends formatting.
    if (i >= format.size()) {
      out += "%!(NOVERB)";
      break;
    }
    if (format[i] == '%') {
      out.push_back('%');
      i++;
      continue;
    }
    Directive directive;
    for (; i < format.size(); i++) {
      char f = format[i];
      if (f == '-')
        directive.minus = true;
      else if (f == '+')
        directive.plus = true;
      else if (f == '#')
        directive.sharp = true;
      else if (f == ' ')
        directive.space = true;
      else if (f == '0')
        directive.zero = true;
      else
        break;
    }
    if (i < format.size() && format[i] >= '0' && format[i] <= '9') {
      directive.width = 0;
      while (i < format.size() && format[i] >= '0' && format[i] <= '9') {
        directive.width = directive.width * 10 + (format[i++] - '0');
      }
    }
    if (i < format.size() && format[i] == '.') {
      i++;
      // A '.' without digits means precision 0.
      directive.prec = 0;
      while (i < format.size() && format[i] >= '0' && format[i] <= '9') {
        directive.prec = directive.prec * 10 + (format[i++] - '0');
      }
    }
    if (i >= format.size()) {
      out += "%!(NOVERB)";
      break;
    }
    directive.verb = format[i++];
    // With no argument left, the verb shows as "%!s(MISSING)" for %s and formatting goes on with
    // the rest of the format.
    if (next == args.end()) {
      out += "%!";
      out.push_back(directive.verb);
      out += "(MISSING)";
      continue;
    }
    const FormatArg& a = *next++;
    // Only an error argument under %w is kept, and only while *wrapped is still empty, so the
    // first such error wins.
    if (directive.verb == 'w' && wrapped != nullptr && a.err() != nullptr && !*wrapped) {
      *wrapped = *a.err();
    }
    const bool plain = !directive.minus && !directive.plus && !directive.sharp &&
                       !directive.space && !directive.zero && directive.width < 0 &&
                       directive.prec < 0;
    // The fast path needs no flags, width or precision, since those go through Render and Pad.
    if (plain && (directive.verb == 's' || directive.verb == 'v') &&
        a.kind() == FormatArg::Kind::kString) {
      // The common case, a string as it is, goes straight into the result.
      if (arg_text == ArgText::kEscaped && !a.verbatim()) {
        AppendEscapedControls(out, a.str());
      } else {
        out.append(a.str());
      }
      continue;
    }
    std::string text = Render(a, directive);
    if (directive.prec >= 0 && (directive.verb == 's' || directive.verb == 'v') && !IsNumeric(a)) {
      // A precision cuts strings to that many characters.
      std::string_view t = text;
      size_t bytes = 0;
      // Precision counts characters by decoding one UTF-8 rune per step, so "%.2s" of "中文字" keeps
      // the first two characters, six bytes.
      for (int k = 0; k < directive.prec && bytes < t.size(); k++)
        bytes += DecodeRune(t.substr(bytes)).size;
      text.resize(bytes);
    }
    const bool textual =
        a.kind() == FormatArg::Kind::kString || a.kind() == FormatArg::Kind::kError;
    // Escaping comes after the cut and before Pad, so the width counts the escaped text: the one
    // byte 0x1b becomes four characters and "%-6s" adds two spaces.
    if (arg_text == ArgText::kEscaped && textual && !a.verbatim()) text = EscapeControls(text);
    Pad(out, text, directive, IsNumeric(a));
  }
  return out;
}

}  // namespace quelmo::lib
