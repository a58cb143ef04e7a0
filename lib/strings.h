// Small string helpers with Go's semantics.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quelmo::lib {

// Whether r is white space as Go's unicode.IsSpace says (ASCII blanks, NEL,
// NBSP and the Unicode space separators, line and paragraph separators).
bool IsSpace(char32_t r);

// s without leading and trailing white space (IsSpace), as Go's strings.TrimSpace.
std::string_view TrimSpace(std::string_view s);

// The parts with sep between each two, as Go's strings.Join.
std::string Join(const std::vector<std::string>& parts, std::string_view sep);
// Text that came from another machine, made safe for a terminal: control
// characters (C0, DEL and C1) are written as escapes ("\x1b", "\n",
// "\u0085") so they can neither move the cursor nor start a forged line.
// Everything else, invalid bytes included, is left as it is.
std::string EscapeControls(std::string_view s);

// s cut after `max` characters, with "…" marking the cut; s itself when it
// is no longer.
std::string Shorten(std::string_view s, size_t max);

// A message another program sent, as an error line shows it: cut after 1,000
// characters, then with its control characters escaped.
std::string ForeignMessage(std::string_view s);

// s with every occurrence of each non-empty secret replaced by "<redacted>",
// also where the secret appears escaped as inside a JSON string.
std::string Redact(std::string_view s, const std::vector<std::string>& secrets);

}  // namespace quelmo::lib
