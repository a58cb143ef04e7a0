/*
 * Quote turns a UTF-8 string into a double-quoted form that shows what it really holds. It decodes
 * one rune at a time with DecodeRune. Printable runes keep their original bytes, quote and
 * backslash get a backslash, and other runes go to AppendEscapedRune; a byte that does not decode
 * becomes \xNN. IsPrint decides what is printable, first by ASCII bounds and then by the kNotPrint
 * range table.
 */
#include "lib/quote.h"

#include <cstdio>

#include "lib/utf8.h"

namespace quelmo::lib {

namespace {

struct Range {
  char32_t lo, hi;
};

// Characters that are not graphic: format characters, separators other than the
// ASCII space, surrogates, private use and noncharacters.
constexpr Range kNotPrint[] = {
    {0x00A0, 0x00A0},   {0x00AD, 0x00AD},    {0x0600, 0x0605},   {0x061C, 0x061C},
    {0x06DD, 0x06DD},   {0x070F, 0x070F},    {0x1680, 0x1680},   {0x180E, 0x180E},
    {0x2000, 0x200F},   {0x2028, 0x202F},    {0x205F, 0x206F},   {0x3000, 0x3000},
    {0xD800, 0xF8FF},   {0xFDD0, 0xFDEF},    {0xFEFF, 0xFEFF},   {0xFFF0, 0xFFFB},
    {0xFFFE, 0xFFFF},   {0x110BD, 0x110BD},  {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A},
    {0xE0000, 0xE0FFF}, {0xF0000, 0x10FFFF},
};

}  // namespace

bool IsPrint(char32_t r) {
  if (r < 0x20 || r == 0x7F) return false;
  if (r < 0x7F) return true;
  // 0x80 to 0x9F are the C1 controls.
  if (r < 0xA0) return false;
  // Catches the last two code points of every plane (0xFFFE, 0x1FFFF, 0x10FFFE...) without a table
  // entry for each.
  if ((r & 0xFFFE) == 0xFFFE) return false;
  for (const Range& g : kNotPrint) {
    if (r >= g.lo && r <= g.hi) return false;
  }
  return true;
}

void AppendEscapedRune(std::string& out, char32_t r) {
  switch (r) {
    case '\a':
      out += "\\a";
      return;
    case '\b':
      out += "\\b";
      return;
    case '\f':
      out += "\\f";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\t':
      out += "\\t";
      return;
    case '\v':
      out += "\\v";
      return;
    default:
      break;
  }
  char buf[16];
  // C0 controls without a short escape, and DEL: 0x1B gives "\x1b".
  if (r < ' ' || r == 0x7F) {
    std::snprintf(buf, sizeof(buf), "\\x%02x", static_cast<unsigned>(r));
  } else if (r < 0x10000) {
    std::snprintf(buf, sizeof(buf), "\\u%04x", static_cast<unsigned>(r));
  } else {
    std::snprintf(buf, sizeof(buf), "\\U%08x", static_cast<unsigned>(r));
  }
  out += buf;
}

std::string Quote(std::string_view s) {
  std::string out;
  // Room for the two quotes; escapes may still grow the string.
  out.reserve(s.size() + 2);
  out.push_back('"');
  char buf[16];
  while (!s.empty()) {
    DecodedRune d = DecodeRune(s);
    // Size 1 marks an undecodable byte. A U+FFFD written validly in the input is three bytes long,
    // so it is not caught here.
    if (d.rune == kRuneError && d.size == 1) {
      std::snprintf(buf, sizeof(buf), "\\x%02x", static_cast<unsigned char>(s[0]));
      out += buf;
      s.remove_prefix(1);
      continue;
    }
    char32_t r = d.rune;
    // Both characters are printable but are escaped, so the quoted text cannot seem to end early
    // and a backslash is never misread as the start of an escape.
    if (r == '"' || r == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(r));
    } else if (IsPrint(r)) {
      // Copies the source bytes rather than re-encoding r.
      out.append(s.substr(0, d.size));
    } else {
      AppendEscapedRune(out, r);
    }
    s.remove_prefix(d.size);
  }
  out.push_back('"');
  return out;
}

}  // namespace quelmo::lib
