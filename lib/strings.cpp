#include "lib/strings.h"

#include <algorithm>
#include <array>

#include "lib/byte_runs.h"
#include "lib/hex.h"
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

// The texts to look for: each secret that can be told from ordinary words, as
// it is and as it appears inside a JSON string, longest first.
std::vector<std::string> needles(const std::vector<Secret>& secrets) {
  std::vector<std::string> out;
  for (const Secret& secret : secrets) {
    if (secret.text.empty()) continue;
    if (secret.origin == Secret::kChosen && RuneCount(secret.text) < kMinChosenSecret) continue;
    out.push_back(secret.text);
    std::string quoted;
    json::AppendString(quoted, secret.text, /*escape_html=*/false);
    quoted = quoted.substr(1, quoted.size() - 2);
    if (quoted != secret.text) out.push_back(std::move(quoted));
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  return out;
}

}  // namespace

std::string Redact(std::string_view s, const std::vector<Secret>& secrets) {
  const std::vector<std::string> look_for = needles(secrets);
  if (look_for.empty()) return std::string(s);
  std::string out;
  out.reserve(s.size());
  size_t at = 0;
  while (at < s.size()) {
    auto found = std::find_if(look_for.begin(), look_for.end(),
                              [&](const std::string& n) { return s.substr(at).starts_with(n); });
    if (found == look_for.end()) {
      out += s[at++];
      continue;
    }
    out += "<redacted>";
    at += found->size();
  }
  return out;
}

}  // namespace quelmo::lib
