// Double-quoted strings, as %q prints them in messages: a name with a control
// character, an invisible space or a bad byte shows what it really holds.
#pragma once

#include <string>
#include <string_view>

namespace quelmo::lib {

// Printable characters (Chinese included) stay as they are; control and other
// non-printing characters become \n, \t, \x00, \u200b style escapes, invalid
// UTF-8 bytes \xNN.
std::string Quote(std::string_view s);

// Appends the escape of one character that is not printed as it is: \n, \t
// and the like, else \x00, \u200b or \U000e0001 by its size.
void AppendEscapedRune(std::string& out, char32_t r);

// Whether Quote shows the character as it is: everything but controls, format
// characters (U+200B, U+FEFF…), separators other than the ASCII space,
// surrogates, private use and noncharacters.
bool IsPrint(char32_t r);

}  // namespace quelmo::lib
