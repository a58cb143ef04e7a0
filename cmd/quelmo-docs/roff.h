// Text as a manual page's source holds it.
#pragma once

#include <string>
#include <string_view>

namespace quelmo::docs {

// Escapes text for the lines of a roff document: backslashes and hyphens
// (which would otherwise print as typographic hyphens, and commands and flags
// could not be copied), a period or quote that would start a request line,
// and every non-ASCII character as its \[uXXXX] name, so that the page reads
// the same whatever the input encoding the formatter assumes.
std::string RoffText(std::string_view text);

}  // namespace quelmo::docs
