/*
 * Quotes arguments for a Windows command line so that the C runtime's splitting returns each one
 * unchanged, and joins them with spaces.
 */
#include "lib/command_line.h"

namespace quelmo::lib {

std::wstring QuoteArg(std::wstring_view arg, Quoting quoting) {
  // An empty argument must be quoted or the split would drop it.
  const bool needed = arg.empty() || arg.find_first_of(L" \t\n\v\"") != std::wstring_view::npos;
  if (!needed && quoting == Quoting::kWhenNeeded) return std::wstring(arg);

  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are literal unless a quote follows them.
    out.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  // Trailing backslashes come right before the closing quote, so they are doubled: "C:\dir\" ends
  // as \\".
  out.append(2 * backslashes, L'\\');
  out += L'"';
  return out;
}

std::wstring JoinCommandLine(const std::vector<std::wstring>& args) {
  std::wstring line;
  for (const std::wstring& arg : args) {
    if (!line.empty()) line += L' ';
    line += QuoteArg(arg);
  }
  return line;
}

}  // namespace quelmo::lib
