/*
 * Converts between UTF-8 and UTF-16 for the wide Windows calls, each direction measuring the
 * result first and then filling a string of that length.
 */
#include "lib/sys/utf16_windows.h"

#include <windows.h>

namespace quelmo::lib::sys {

std::wstring Widen(std::string_view s) {
  // An empty input returns at once, before either conversion call.
  if (s.empty()) return {};
  // A null output buffer asks only for the length; a failed measure gives 0 and so an empty
  // result.
  int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n);
  return out;
}

std::string Narrow(std::wstring_view w) {
  if (w.empty()) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr,
                              nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), out.data(), n, nullptr,
                      nullptr);
  return out;
}

}  // namespace quelmo::lib::sys
