#include "lib/strings.h"

#include <algorithm>

#include "lib/json/writer.h"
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
  while (!s.empty()) {
    const DecodedRune d = DecodeRune(s);
    const bool control = d.rune < 0x20 || d.rune == 0x7F || (d.rune >= 0x80 && d.rune <= 0x9F);
    // An invalid byte decodes as U+FFFD, not a control, and is kept as it is.
    if (control) {
      AppendEscapedRune(out, d.rune);
    } else {
      out.append(s.substr(0, d.size));
    }
    s.remove_prefix(d.size);
  }
  return out;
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

void ReplaceAll(std::string& s, std::string_view what) {
  if (what.empty()) return;
  constexpr std::string_view kRedacted = "<redacted>";
  for (size_t at = s.find(what); at != std::string::npos;
       at = s.find(what, at + kRedacted.size())) {
    s.replace(at, what.size(), kRedacted);
  }
}

}  // namespace

std::string Redact(std::string_view s, const std::vector<std::string>& secrets) {
  std::string out(s);
  // Longer secrets first, so one that holds another is replaced whole.
  std::vector<std::string> sorted = secrets;
  std::sort(sorted.begin(), sorted.end(),
            [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  for (const std::string& secret : sorted) {
    ReplaceAll(out, secret);
    std::string quoted;
    json::AppendString(quoted, secret, /*escape_html=*/false);
    ReplaceAll(out, std::string_view(quoted).substr(1, quoted.size() - 2));
  }
  return out;
}

}  // namespace quelmo::lib
