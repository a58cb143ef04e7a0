#include "lib/url.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "lib/format.h"
#include "lib/hex.h"

namespace quelmo::lib {

namespace {

enum class Mode { kPath, kHost, kUserinfo, kFragment };

bool IsAlnum(char c) {
  return ('a' <= c && c <= 'z') || ('A' <= c && c <= 'Z') || ('0' <= c && c <= '9');
}

bool IsHex(char c) {
  return ('0' <= c && c <= '9') || ('a' <= c && c <= 'f') || ('A' <= c && c <= 'F');
}

int Unhex(char c) {
  if ('0' <= c && c <= '9') return c - '0';
  if ('a' <= c && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

// Characters a host name may hold as they are (RFC 3986's sub-delimiters,
// the brackets and port colon, and what browsers accept besides).
bool HostAllows(char c) {
  if (IsAlnum(c)) return true;
  switch (c) {
    case '!':
    case '$':
    case '&':
    case '\'':
    case '(':
    case ')':
    case '*':
    case '+':
    case ',':
    case ';':
    case '=':
    case ':':
    case '[':
    case ']':
    case '<':
    case '>':
    case '"':
    case '-':
    case '_':
    case '.':
    case '~':
      return true;
    default:
      return false;
  }
}

bool UserinfoAllows(char c) {
  if (IsAlnum(c)) return true;
  switch (c) {
    case '-':
    case '.':
    case '_':
    case ':':
    case '~':
    case '!':
    case '$':
    case '&':
    case '\'':
    case '(':
    case ')':
    case '*':
    case '+':
    case ',':
    case ';':
    case '=':
    case '%':
    case '@':
      return true;
    default:
      return false;
  }
}

// Decodes %XX escapes; the error is the reason alone, without the URL.
Result<std::string> Unescape(std::string_view s, Mode mode) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    char c = s[i];
    if (c == '%') {
      if (i + 2 >= s.size() || !IsHex(s[i + 1]) || !IsHex(s[i + 2])) {
        return {{}, Errorf("invalid URL escape %q", s.substr(i, 3))};
      }
      // Only characters that a host cannot hold otherwise may be escaped in it.
      if (mode == Mode::kHost && Unhex(s[i + 1]) < 8 && s.substr(i, 3) != "%25") {
        return {{}, Errorf("invalid URL escape %q", s.substr(i, 3))};
      }
      out += static_cast<char>(Unhex(s[i + 1]) * 16 + Unhex(s[i + 2]));
      i += 3;
      continue;
    }
    if (mode == Mode::kHost && static_cast<unsigned char>(c) < 0x80 && !HostAllows(c)) {
      return {{}, Errorf("invalid character %q in host name", s.substr(i, 1))};
    }
    out += c;
    i++;
  }
  return {std::move(out), {}};
}

bool ValidOptionalPort(std::string_view port) {
  if (port.empty()) return true;
  if (port[0] != ':') return false;
  for (char c : port.substr(1)) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

Error ParseHost(std::string_view host) {
  std::optional<std::string_view> colon_port;
  if (host.starts_with('[')) {
    size_t close = host.rfind(']');
    if (close == std::string_view::npos) return Error::New("missing ']' in host");
    colon_port = host.substr(close + 1);
  } else if (size_t colon = host.rfind(':'); colon != std::string_view::npos) {
    colon_port = host.substr(colon);
  }
  if (colon_port && !ValidOptionalPort(*colon_port)) {
    return Errorf("invalid port %q after host", *colon_port);
  }
  return Unescape(host, Mode::kHost).err;
}

// The scheme before the first ":", if the text starts with one.
std::optional<std::string_view> SchemeOf(std::string_view s, Error& err) {
  for (size_t i = 0; i < s.size(); i++) {
    char c = s[i];
    if (('a' <= c && c <= 'z') || ('A' <= c && c <= 'Z')) continue;
    if (('0' <= c && c <= '9') || c == '+' || c == '-' || c == '.') {
      if (i == 0) return std::nullopt;
      continue;
    }
    if (c == ':') {
      if (i == 0) err = Error::New("missing protocol scheme");
      return s.substr(0, i);
    }
    return std::nullopt;
  }
  return std::nullopt;
}

Result<URL> Parse(std::string_view rest) {
  URL u;
  for (char c : rest) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
      return {{}, Error::New("net/url: invalid control character in URL")};
    }
  }
  if (size_t hash = rest.find('#'); hash != std::string_view::npos) {
    auto [fragment, err] = Unescape(rest.substr(hash + 1), Mode::kFragment);
    if (err) return {{}, err};
    u.Fragment = std::move(fragment);
    rest = rest.substr(0, hash);
  }
  Error scheme_err;
  if (auto scheme = SchemeOf(rest, scheme_err)) {
    if (scheme_err) return {{}, scheme_err};
    for (char c : *scheme)
      u.Scheme += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    rest = rest.substr(scheme->size() + 1);
  }
  if (size_t q = rest.find('?'); q != std::string_view::npos) {
    u.RawQuery = std::string(rest.substr(q + 1));
    rest = rest.substr(0, q);
  }
  if (rest.starts_with("//")) {
    std::string_view authority = rest.substr(2);
    size_t slash = authority.find('/');
    rest = slash == std::string_view::npos ? std::string_view() : authority.substr(slash);
    authority = authority.substr(0, slash);
    std::string_view host = authority;
    if (size_t at = authority.rfind('@'); at != std::string_view::npos) {
      host = authority.substr(at + 1);
      if (Error e = ParseHost(host)) return {{}, e};
      std::string_view user = authority.substr(0, at);
      for (char c : user) {
        if (!UserinfoAllows(c)) return {{}, Error::New("net/url: invalid userinfo")};
      }
      if (Error e = Unescape(user, Mode::kUserinfo).err) return {{}, e};
      u.User = std::string(user);
    } else if (Error e = ParseHost(host)) {
      return {{}, e};
    }
    u.Host = std::string(host);
  } else if (u.Scheme.empty()) {
    size_t colon = rest.find(':');
    if (colon != std::string_view::npos && colon < rest.find('/')) {
      return {{}, Error::New("first path segment in URL cannot contain colon")};
    }
  }
  auto [path, err] = Unescape(rest, Mode::kPath);
  if (err) return {{}, err};
  u.Path = std::move(path);
  return {std::move(u), {}};
}

}  // namespace

Result<URL> ParseURL(std::string_view raw) {
  Result<URL> r = Parse(raw);
  if (r.err) r.err = Errorf("parse %q: %w", raw, r.err);
  return r;
}

namespace {

// Where an authority ends: where a URL cannot go on; not at "'", which a user
// name may hold.
constexpr std::string_view kAuthorityEnds = "/?#\" \t\r\n<>";

// The "@" after a password holding a character that ends an authority (white
// space, "<"), which cut it short: "bob:Secr3t Passw0rd@host" reads as
// "bob:Secr3t". A user typed such a URL, it was refused, and the error quotes
// it. `colon` is the one after the user name. The password runs to an "@" with
// a host after it, not past a place where the URL ends anyway (a path, a
// quote, a line break); white space after an "@" ends the search, so an
// address later on the line is not taken for the host. npos when there is none.
size_t SpacedPasswordEnd(std::string_view text, size_t colon) {
  size_t amp = std::string_view::npos;
  for (size_t i = colon + 1; i < text.size(); i++) {
    const char c = text[i];
    if (std::string_view("/?#\"\r\n").find(c) != std::string_view::npos) break;
    if (c == '@') {
      amp = i;
    } else if ((c == ' ' || c == '\t') && amp != std::string_view::npos) {
      break;
    }
  }
  if (amp == std::string_view::npos || amp + 1 == text.size() ||
      kAuthorityEnds.find(text[amp + 1]) != std::string_view::npos) {
    return std::string_view::npos;
  }
  return amp;
}

// Replaces the password of every URL in text with `with`. An authority starts
// after any "//", with or without a scheme before it ("//user:pw@host" is a URL
// with a password too).
std::string ReplacePasswords(std::string_view text, std::string_view with) {
  std::string out;
  size_t done = 0;
  for (size_t at = text.find("//"); at != std::string_view::npos; at = text.find("//", at)) {
    const size_t start = at + 2;
    size_t end = std::min(text.find_first_of(kAuthorityEnds, start), text.size());
    const std::string_view authority = text.substr(start, end - start);
    const size_t amp = authority.rfind('@');
    const size_t colon = authority.find(':');
    size_t password_end = std::string_view::npos;
    if (amp != std::string_view::npos && colon < amp) {
      password_end = start + amp;
    } else if (amp == std::string_view::npos && colon != std::string_view::npos &&
               !ValidOptionalPort(authority.substr(colon)) &&
               authority.substr(0, colon).find('[') == std::string_view::npos) {
      // Not "host:port" (nor an IPv6 address): a password the authority ended
      // inside of.
      password_end = SpacedPasswordEnd(text, start + colon);
    }
    if (password_end != std::string_view::npos) {
      out.append(text.substr(done, start + colon - done));
      if (!with.empty()) out.append(":").append(with);
      done = password_end;
      end = std::max(end, password_end);
    }
    at = end;
  }
  out.append(text.substr(done));
  return out;
}

}  // namespace

std::string RedactURLPasswords(std::string_view text) {
  return ReplacePasswords(text, "<redacted>");
}

std::string WithoutPassword(std::string_view url) { return ReplacePasswords(url, ""); }

std::string URL::Hostname() const {
  std::string_view h = Host;
  if (h.starts_with('[')) return std::string(h.substr(1, h.find(']') - 1));
  return std::string(h.substr(0, h.find(':')));
}

std::string QueryEscape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    if (IsAlnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += c;
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      AppendHexByte(out, static_cast<uint8_t>(c), HexCase::kUpper);
    }
  }
  return out;
}

}  // namespace quelmo::lib
