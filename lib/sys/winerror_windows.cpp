/*
 * Turns a Windows error code into the system's own text, trimmed, or into the bare number when the
 * system has no text for it.
 */
#include <windows.h>

#include "lib/format.h"
#include "lib/sys/utf16_windows.h"
#include "lib/sys/winerror.h"

namespace quelmo::lib::sys {

std::string SystemMessage(uint32_t code) {
  wchar_t* buf = nullptr;
  DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
  std::wstring text = n > 0 ? std::wstring(buf, n) : std::wstring();
  LocalFree(buf);
  // System messages end in a line break and may have a space before it; all of these are cut off.
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) {
    text.pop_back();
  }
  // No message for the code, or one of only whitespace, falls back to the number.
  if (text.empty()) return Sprintf("Windows error %d", static_cast<uint64_t>(code));
  return Narrow(text);
}

}  // namespace quelmo::lib::sys
