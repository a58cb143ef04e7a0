#include "lib/strings.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <optional>

#include "lib/byte_runs.h"
#include "lib/hex.h"
#include "lib/quote.h"
#include "lib/utf8.h"

namespace quelmo::lib {

bool IsSpace(char32_t r) {
  switch (r) {
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
    case ' ':
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return r >= 0x2000 && r <= 0x200A;
  }
}

std::string_view TrimSpace(std::string_view s) {
  while (!s.empty()) {
    DecodedRune d = DecodeRune(s);
    if (d.rune == kRuneError && d.size == 1) break;
    if (!IsSpace(d.rune)) break;
    s.remove_prefix(d.size);
  }
  while (!s.empty()) {
    // Step back to the start of the last rune: at most 4 bytes, skipping
    // continuation bytes.
    size_t start = s.size() - 1;
    while (start > 0 && s.size() - start < 4 &&
           (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) {
      start--;
    }
    DecodedRune d = DecodeRune(s.substr(start));
    if (start + d.size != s.size() || !IsSpace(d.rune)) break;
    s.remove_suffix(d.size);
  }
  return s;
}

std::string Join(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += sep;
    out += parts[i];
  }
  return out;
}

std::string EscapeControls(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  AppendEscapedControls(out, s);
  return out;
}

namespace {

constexpr std::array<bool, 256> kPrintableASCII = [] {
  std::array<bool, 256> t{};
  for (int c = 0x20; c < 0x7F; c++) t[c] = true;
  return t;
}();

}  // namespace

bool IsPrintableASCII(std::string_view s) {
  const char* const end = s.data() + s.size();
  return byte_runs::PlainRun<'\x7f'>(s.data(), end, kPrintableASCII) == end;
}

void AppendEscapedControls(std::string& out, std::string_view s) {
  const char* p = s.data();
  const char* const end = p + s.size();
  while (p != end) {
    // Printable ASCII, most of any text, is kept a run at a time.
    const char* run = byte_runs::PlainRun<'\x7f'>(p, end, kPrintableASCII);
    out.append(p, run);
    p = run;
    if (p == end) break;
    const DecodedRune d = DecodeRune(std::string_view(p, static_cast<size_t>(end - p)));
    const bool control = d.rune < 0x20 || d.rune == 0x7F || (d.rune >= 0x80 && d.rune <= 0x9F);
    const auto byte = static_cast<unsigned char>(*p);
    if (control) {
      AppendEscapedRune(out, d.rune);
    } else if (d.rune == kRuneError && d.size == 1 && byte >= 0x80 && byte <= 0x9F) {
      // A lone byte of the C1 range is itself a control to a terminal that
      // reads eight-bit controls (0x9b starts a sequence there).
      out += "\\x";
      AppendHexByte(out, byte);
    } else {
      // Other invalid bytes are kept: a name in a legacy encoding still reads.
      out.append(p, d.size);
    }
    p += d.size;
  }
}

std::string Shorten(std::string_view s, size_t max) {
  size_t at = 0;
  for (size_t count = 0; count < max && at < s.size(); count++) {
    at += DecodeRune(s.substr(at)).size;
  }
  if (at >= s.size()) return std::string(s);
  return std::string(s.substr(0, at)) + "…";
}

std::string ForeignMessage(std::string_view s) { return EscapeControls(Shorten(s, 1000)); }

namespace {

// The character a JSON string escape at the start of s stands for, and the
// escape's length (6 for \u00e4, 12 for a surrogate pair); size 0 when s does
// not start with one. A lone surrogate stands for itself, which no decoded
// character equals.
DecodedRune JSONEscape(std::string_view s) {
  if (s.size() < 2 || s[0] != '\\') return {0, 0};
  switch (s[1]) {
    case '"':
    case '\\':
    case '/':
      return {static_cast<char32_t>(s[1]), 2};
    case 'b':
      return {'\b', 2};
    case 'f':
      return {'\f', 2};
    case 'n':
      return {'\n', 2};
    case 'r':
      return {'\r', 2};
    case 't':
      return {'\t', 2};
    case 'u':
      break;
    default:
      return {0, 0};
  }
  auto unit = [&s](size_t at) -> std::optional<char32_t> {
    if (s.size() < at + 4) return std::nullopt;
    uint32_t v = 0;
    const char* end = s.data() + at + 4;
    if (std::from_chars(s.data() + at, end, v, 16).ptr != end) return std::nullopt;
    return v;
  };
  const std::optional<char32_t> high = unit(2);
  if (!high) return {0, 0};
  if (*high >= 0xD800 && *high <= 0xDBFF && s.substr(6).starts_with("\\u")) {
    if (const std::optional<char32_t> low = unit(8); low && *low >= 0xDC00 && *low <= 0xDFFF) {
      return {0x10000 + ((*high - 0xD800) << 10) + (*low - 0xDC00), 12};
    }
  }
  return {*high, 6};
}

// The length of the longest text at the start of s that spells the secret,
// each character as it is or as any JSON string escape of it; 0 when none
// does. Servers escape as they please (\/ for a slash, \u00E4 for an umlaut),
// so no single escaped form can be searched for. A backslash matches both as
// it is and as \\, so every place the text read so far can end is followed.
size_t SpelledLength(std::string_view s, std::string_view secret) {
  // Most places start neither the secret nor an escape: no reading to follow.
  if (s.empty() || secret.empty() || (s[0] != secret[0] && s[0] != '\\')) return 0;
  std::vector<size_t> ends = {0};
  while (!secret.empty() && !ends.empty()) {
    const DecodedRune want = DecodeRune(secret);
    const std::string_view raw = secret.substr(0, want.size);
    std::vector<size_t> next;
    for (size_t at : ends) {
      const std::string_view rest = s.substr(at);
      if (rest.starts_with(raw)) next.push_back(at + raw.size());
      // An invalid byte of the secret decodes as U+FFFD, which is how JSON
      // encoders write it.
      if (const DecodedRune escaped = JSONEscape(rest);
          escaped.size > 0 && escaped.rune == want.rune) {
        next.push_back(at + escaped.size);
      }
    }
    std::sort(next.begin(), next.end());
    next.erase(std::unique(next.begin(), next.end()), next.end());
    ends = std::move(next);
    secret.remove_prefix(want.size);
  }
  return ends.empty() ? 0 : ends.back();
}

// The secrets that can be told from ordinary words, longest first.
std::vector<std::string_view> lookedFor(const std::vector<Secret>& secrets) {
  std::vector<std::string_view> out;
  for (const Secret& secret : secrets) {
    if (secret.text.empty()) continue;
    if (secret.origin == Secret::kChosen && RuneCount(secret.text) < kMinChosenSecret) continue;
    out.push_back(secret.text);
  }
  std::stable_sort(out.begin(), out.end(),
                   [](std::string_view a, std::string_view b) { return a.size() > b.size(); });
  return out;
}

}  // namespace

std::string Redact(std::string_view s, const std::vector<Secret>& secrets) {
  const std::vector<std::string_view> look_for = lookedFor(secrets);
  if (look_for.empty()) return std::string(s);
  std::string out;
  out.reserve(s.size());
  size_t at = 0;
  while (at < s.size()) {
    size_t found = 0;
    for (std::string_view secret : look_for) {
      found = SpelledLength(s.substr(at), secret);
      if (found > 0) break;
    }
    if (found == 0) {
      out += s[at++];
      continue;
    }
    out += "<redacted>";
    at += found;
  }
  return out;
}

}  // namespace quelmo::lib
