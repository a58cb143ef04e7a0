#include <windows.h>

#include <string>

#include "lib/sys/exec.h"
#include "lib/sys/open_url.h"
#include "lib/sys/utf16_windows.h"

namespace quelmo::lib::sys {

namespace {

std::wstring SystemDirectory() {
  std::wstring dir(MAX_PATH, L'\0');
  UINT n = GetSystemDirectoryW(dir.data(), static_cast<UINT>(dir.size()));
  if (n > dir.size()) {
    dir.resize(n);
    n = GetSystemDirectoryW(dir.data(), static_cast<UINT>(dir.size()));
  }
  dir.resize(n);
  return dir;
}

}  // namespace

// rundll32 is taken from the system directory by its full path, so nothing in
// the current directory or PATH can stand in for it.
Error OpenURL(const Context& ctx, const std::string& url) {
  const std::string rundll32 = Narrow(SystemDirectory() + L"\\rundll32.exe");
  return RunProgram(ctx, rundll32, {rundll32, "url.dll,FileProtocolHandler", url});
}

}  // namespace quelmo::lib::sys
