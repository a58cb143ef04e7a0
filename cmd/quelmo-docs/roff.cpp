/*
 * Escapes in one pass over the text's UTF-8 runes, remembering whether the output is at a line
 * start: "a\n.b" gives "a\n\&.b", "-" gives "\-", and é gives "\[u00E9]".
 */
#include "cmd/quelmo-docs/roff.h"

#include "lib/format.h"
#include "lib/utf8.h"

namespace quelmo::docs {

std::string RoffText(std::string_view text) {
  std::string out;
  bool line_start = true;
  while (!text.empty()) {
    lib::DecodedRune r = lib::DecodeRune(text);
    text.remove_prefix(r.size);
    if (line_start && (r.rune == '.' || r.rune == '\'')) out += "\\&";
    line_start = r.rune == '\n';
    if (r.rune == '\\') {
      out += "\\e";
    } else if (r.rune == '-') {
      out += "\\-";
    } else if (r.rune < 0x80) {
      out += static_cast<char>(r.rune);
    } else {
      out += lib::Sprintf("\\[u%04X]", static_cast<uint32_t>(r.rune));
    }
  }
  return out;
}

}  // namespace quelmo::docs
