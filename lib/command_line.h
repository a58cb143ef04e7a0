// Command lines for Windows programs. A program gets one string and splits it itself;
// these follow the rules the C runtime and CommandLineToArgvW split by, so each
// argument arrives exactly as given.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quelmo::lib {

enum class Quoting {
  kWhenNeeded,  // only arguments that are empty or hold blanks or quotes
  kAlways,
};

// arg as one command-line argument: inside quotes, a quote becomes \" and the
// backslashes before a quote or the closing quote are doubled.
std::wstring QuoteArg(std::wstring_view arg, Quoting quoting = Quoting::kWhenNeeded);

// The arguments quoted where needed and separated by single spaces.
std::wstring JoinCommandLine(const std::vector<std::wstring>& args);

}  // namespace quelmo::lib
