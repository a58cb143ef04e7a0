// Small string helpers: white space and joining, and text from outside made
// safe to show (escaped, shortened, secrets hidden).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quelmo::lib {

// Whether r is white space: tab, line feed, vertical tab, form feed, carriage
// return and space; U+0085 (NEL) and U+00A0 (no-break space); the Unicode space
// separators U+1680, U+2000 to U+200A, U+202F, U+205F and U+3000; the line and
// paragraph separators U+2028 and U+2029. TrimSpace removes this set, so a
// token, key or URL pasted with a no-break space or an ideographic space around
// it still reads.
bool IsSpace(char32_t r);

// s without leading and trailing white space (IsSpace); an invalid UTF-8 byte is
// not white space, so the trim stops at it.
std::string_view TrimSpace(std::string_view s);

// The parts with sep between each two, none before the first or after the last.
std::string Join(const std::vector<std::string>& parts, std::string_view sep);
// Text that came from another machine, made safe for a terminal: control
// characters (C0, DEL and C1) are written as escapes ("\x1b", "\n",
// "\u0085") so they can neither move the cursor nor start a forged line, and
// so is a lone byte of the C1 range ("\x9b"), which a terminal reading
// eight-bit controls obeys. Everything else, other invalid bytes included,
// is left as it is.
std::string EscapeControls(std::string_view s);
// The same, appended to `out`.
void AppendEscapedControls(std::string& out, std::string_view s);
// Every byte of s is printable ASCII: EscapeControls leaves it as it is, and
// it takes one column a byte.
bool IsPrintableASCII(std::string_view s);

// s cut after `max` characters, with "…" marking the cut; s itself when it
// is no longer.
std::string Shorten(std::string_view s, size_t max);

// A message another program sent, as an error line shows it: cut after 1,000
// characters, then with its control characters escaped.
std::string ForeignMessage(std::string_view s);

// Something that must not be shown, and who made it up: that decides whether
// it can be told apart from the ordinary words around it.
struct Secret {
  enum Origin {
    kGenerated,  // tokens, keys, device secrets: always looked for
    kChosen,     // passwords and codes a person types: looked for only when long
  };
  std::string text;
  Origin origin = kGenerated;
};

// Chosen secrets shorter than this many characters are not looked for: a
// password "wrong" or a six-digit code cannot be told from the words and
// numbers of a message, and hiding them would mangle the message and show
// where the secret is.
inline constexpr size_t kMinChosenSecret = 8;

// s with each secret replaced by "<redacted>", also where any of its
// characters appears escaped as a JSON string may hold it (\u00e4 in either
// hex case, a surrogate pair, \/, \n). One pass from left to right: at each
// position the longest secret that starts there is replaced and the scan goes
// on after it, so a replacement is never searched again.
std::string Redact(std::string_view s, const std::vector<Secret>& secrets);

}  // namespace quelmo::lib
