/*
 * Writes JSON text through a Writer that keeps a stack of open levels. The stack decides where
 * commas and indent line breaks go, and a flag marks that a key has just been written so its value
 * needs neither. Every string and key passes through QuoteString, which copies runs of plain bytes
 * whole and escapes the rest. Output builds up in a Buffer and, when a sink is set, is sent in
 * pieces after closes and again on Flush. Raw feeds existing JSON back through the same calls, and
 * helpers format floats and make text fit for a terminal.
 */
#include "lib/json/writer.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

#include "lib/byte_runs.h"
#include "lib/hex.h"
#include "lib/utf8.h"

namespace quelmo::lib::json {

namespace {

// WrittenAsIs looked up, with and without HTML escaping.
using SafeTable = std::array<bool, 256>;
// Built at compile time, one table per escaping mode, so checking a byte in a run is one lookup.
constexpr SafeTable Safe(bool escape_html) {
  SafeTable t{};
  for (int c = 0; c < 256; c++) t[c] = WrittenAsIs(static_cast<unsigned char>(c), escape_html);
  return t;
}
constexpr SafeTable kSafe = Safe(false), kSafeHTML = Safe(true);

// The end of the run from `p` of bytes written as they are.
const char* SafeRun(const char* p, const char* end, bool escape_html) {
  if (escape_html) return lib::byte_runs::PlainRun<'"', '\\', '<', '>', '&'>(p, end, kSafeHTML);
  return lib::byte_runs::PlainRun<'"', '\\'>(p, end, kSafe);
}

// Writes s as a quoted JSON string to `out`, which has Put(char) and
// Put(std::string_view).
template <class Out>
void QuoteString(Out& out, std::string_view s, bool escape_html) {
  out.Put('"');
  const char* const end = s.data() + s.size();
  const char* p = s.data();
  for (;;) {
    // Everything from p up to `run` needs no escape and goes out in a single Put.
    const char* run = SafeRun(p, end, escape_html);
    out.Put(std::string_view(p, static_cast<size_t>(run - p)));
    p = run;
    if (p == end) break;
    const unsigned char c = static_cast<unsigned char>(*p);
    // An ASCII byte that stopped the run: a quote, a backslash, a control byte, or < > & when HTML
    // escaping is on.
    if (c < 0x80) {
      switch (c) {
        case '"':
          out.Put("\\\"");
          break;
        case '\\':
          out.Put("\\\\");
          break;
        case '\n':
          out.Put("\\n");
          break;
        case '\r':
          out.Put("\\r");
          break;
        case '\t':
          out.Put("\\t");
          break;
        default: {
          constexpr char kDigits[] = "0123456789abcdef";
          const char u[] = {'\\', 'u', '0', '0', kDigits[c >> 4], kDigits[c & 15]};
          out.Put(std::string_view(u, sizeof u));
        }
      }
      p++;
      continue;
    }
    const DecodedRune d = DecodeRune(std::string_view(p, static_cast<size_t>(end - p)));
    if (d.rune == kRuneError && d.size == 1) {
      out.Put("\\ufffd");
    } else if (d.rune == 0x2028 || d.rune == 0x2029) {
      out.Put(d.rune == 0x2028 ? "\\u2028" : "\\u2029");
    } else {
      out.Put(std::string_view(p, d.size));
    }
    p += d.size;
  }
  out.Put('"');
}

// Gives std::string the Put(char) and Put(string_view) pair that QuoteString needs; the Writer's
// Buffer already has them.
struct StringOut {
  std::string& s;
  void Put(char c) { s.push_back(c); }
  void Put(std::string_view v) { s.append(v); }
};

}  // namespace

void AppendString(std::string& out, std::string_view s, bool escape_html) {
  StringOut o{out};
  QuoteString(o, s, escape_html);
}

std::string TerminalSafe(std::string_view json) {
  std::string out;
  out.reserve(json.size());
  while (!json.empty()) {
    const DecodedRune d = DecodeRune(json);
    if (d.rune == 0x7F || (d.rune >= 0x80 && d.rune <= 0x9F)) {
      out += "\\u00";
      AppendHexByte(out, static_cast<unsigned char>(d.rune));
    } else {
      out.append(json.substr(0, d.size));
    }
    json.remove_prefix(d.size);
  }
  return out;
}

std::string FormatFloat(double v) {
  if (!std::isfinite(v)) return "null";
  char buf[64];
  double a = std::fabs(v);
  // Zero and magnitudes from 1e-6 below 1e21 are written in fixed form, for example 0.000001;
  // anything outside that range uses an exponent.
  bool exp = a != 0 && (a < 1e-6 || a >= 1e21);
  auto res = std::to_chars(buf, buf + sizeof(buf), v,
                           exp ? std::chars_format::scientific : std::chars_format::fixed);
  std::string s(buf, res.ptr);
  if (exp) {
    // "1e-07" -> "1e-7"
    size_t e = s.find('e');
    // Only a two-digit exponent starting with 0 is cut, for example "1e-07" (e = 1, size 5)
    // becomes "1e-7"; "1e+21" keeps its digits.
    if (e != std::string::npos && e + 3 < s.size() + 1 && s[e + 2] == '0' && s.size() - e == 4) {
      s.erase(e + 2, 1);
    }
  }
  return s;
}

// indents_ holds a newline followed by whole copies of the indent, so its first n bytes are the
// line break for any depth. With indent "  " and depth 2, n = 5.
void Writer::Newline(size_t depth) {
  const size_t n = 1 + depth * opt_.indent.size();
  if (indents_.empty()) indents_.push_back('\n');
  while (indents_.size() < n) indents_ += opt_.indent;
  out_.Put(std::string_view(indents_).substr(0, n));
}

// Runs before every value and key. A value right after its key is already placed, and a top-level
// value needs no separator.
void Writer::BeforeValue() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (stack_.empty()) return;
  Level& l = stack_.back();
  if (!l.empty) out_.Put(',');
  l.empty = false;
  if (!opt_.indent.empty()) Newline(stack_.size());
}

void Writer::Open(char c) {
  BeforeValue();
  out_.Put(c);
  stack_.push_back(Level{});
}

void Writer::Close(char c) {
  bool empty = stack_.back().empty;
  stack_.pop_back();
  // An empty container closes on the same line, giving "{}" or "[]".
  if (!empty && !opt_.indent.empty()) Newline(stack_.size());
  out_.Put(c);
  // Pieces of about this size keep the buffer in cache and the writes few.
  constexpr size_t kPiece = 64 * 1024;
  // Pieces are sent only after a close, so text written between closes stays in the buffer until
  // the next close or Flush.
  if (opt_.sink != nullptr && out_.size() >= kPiece) Send();
}

// After the first sink error nothing more is written, but the buffer is still cleared so it does
// not keep growing.
void Writer::Send() {
  if (!sink_err_) sink_err_ = opt_.sink->Write(out_.View());
  out_.Clear();
}

// Without a sink, the trailer stays in the buffer for take().
Error Writer::Flush(std::string_view trailer) {
  out_.Put(trailer);
  if (opt_.sink != nullptr) Send();
  return sink_err_;
}

void Writer::BeginObject() { Open('{'); }
void Writer::EndObject() { Close('}'); }
void Writer::BeginArray() { Open('['); }
void Writer::EndArray() { Close(']'); }

void Writer::Key(std::string_view key) {
  BeforeValue();
  QuoteString(out_, key, opt_.escape_html);
  out_.Put(opt_.indent.empty() ? ":" : ": ");
  after_key_ = true;
}

// A Name is checked at compile time to need no escaping, so it is quoted without going through
// QuoteString.
void Writer::Key(Name name) {
  BeforeValue();
  out_.Put('"');
  out_.Put(name.text());
  out_.Put(opt_.indent.empty() ? std::string_view("\":") : std::string_view("\": "));
  after_key_ = true;
}

void Writer::String(std::string_view s) {
  BeforeValue();
  QuoteString(out_, s, opt_.escape_html);
}

void Writer::Int(int64_t v) {
  BeforeValue();
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof(buf), v);
  out_.Put(std::string_view(buf, static_cast<size_t>(res.ptr - buf)));
}

void Writer::Uint(uint64_t v) {
  BeforeValue();
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof(buf), v);
  out_.Put(std::string_view(buf, static_cast<size_t>(res.ptr - buf)));
}

void Writer::Double(double v) {
  BeforeValue();
  out_.Put(FormatFloat(v));
}

void Writer::Bool(bool v) {
  BeforeValue();
  out_.Put(v ? "true" : "false");
}

void Writer::Null() {
  BeforeValue();
  out_.Put("null");
}

void Writer::Raw(std::string_view json) {
  // Re-emit token by token so the raw text follows this writer's layout.
  size_t i = 0;
  auto skip_ws = [&] {
    while (i < json.size() &&
           (json[i] == ' ' || json[i] == '\t' || json[i] == '\n' || json[i] == '\r'))
      i++;
  };
  // Raw stops once the depth returns to what it was on entry: after the closing bracket of a
  // container, or after a single scalar.
  size_t base = stack_.size();
  while (true) {
    skip_ws();
    if (i >= json.size()) break;
    char c = json[i];
    if (c == '{' || c == '[') {
      Open(c);
      i++;
    } else if (c == '}' || c == ']') {
      Close(c);
      i++;
      if (stack_.size() == base) break;
    } else if (c == ',') {
      // Commas are dropped because BeforeValue writes its own.
      i++;
    } else if (c == '"') {
      // Find the end of the string, honouring escapes, then decode and re-escape.
      size_t j = i + 1;
      std::string decoded;
      while (j < json.size() && json[j] != '"') {
        if (json[j] == '\\' && j + 1 < json.size()) {
          char e = json[j + 1];
          switch (e) {
            case 'n':
              decoded.push_back('\n');
              j += 2;
              break;
            case 't':
              decoded.push_back('\t');
              j += 2;
              break;
            case 'r':
              decoded.push_back('\r');
              j += 2;
              break;
            case 'b':
              decoded.push_back('\b');
              j += 2;
              break;
            case 'f':
              decoded.push_back('\f');
              j += 2;
              break;
            case 'u': {
              auto hex4 = [&](size_t at) -> long {
                if (at + 4 > json.size()) return -1;
                char tmp[5] = {};
                std::memcpy(tmp, json.data() + at, 4);
                char* end = nullptr;
                long v = std::strtol(tmp, &end, 16);
                return end == tmp + 4 ? v : -1;
              };
              long cp = hex4(j + 2);
              j += 6;
              if (cp >= 0xD800 && cp < 0xDC00 && j + 1 < json.size() && json[j] == '\\' &&
                  json[j + 1] == 'u') {
                long lo = hex4(j + 2);
                if (lo >= 0xDC00 && lo < 0xE000) {
                  cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                  j += 6;
                }
              }
              AppendRune(decoded, cp < 0 ? kRuneError : static_cast<char32_t>(cp));
              break;
            }
            default:
              decoded.push_back(e);
              j += 2;
          }
        } else {
          decoded.push_back(json[j++]);
        }
      }
      i = j + 1;
      skip_ws();
      // A string followed by a colon inside a container is a key; anywhere else it is a value.
      if (i < json.size() && json[i] == ':' && !stack_.empty()) {
        i++;
        Key(decoded);
      } else {
        String(decoded);
      }
    } else {
      // number, true, false, null: copy the literal as it stands
      size_t j = i;
      // A number or literal ends at a comma, a closing bracket or white space, and its bytes are
      // copied unchanged after the separator.
      while (j < json.size() && json[j] != ',' && json[j] != '}' && json[j] != ']' &&
             json[j] != ' ' && json[j] != '\n' && json[j] != '\t' && json[j] != '\r') {
        j++;
      }
      BeforeValue();
      out_.Put(json.substr(i, j - i));
      i = j;
    }
    if (stack_.size() == base) break;
  }
}

}  // namespace quelmo::lib::json
