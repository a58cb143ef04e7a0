/*
 * Answers host.h's questions on Windows through Win32 calls and build macros, turning each
 * wide-character answer into a narrow string.
 */
#include <windows.h>

#include <string>

#include "lib/format.h"
#include "lib/sys/host.h"
#include "lib/sys/utf16_windows.h"

namespace quelmo::lib::sys {

namespace {

std::string Getenv(const wchar_t* name) {
  DWORD n = ::GetEnvironmentVariableW(name, nullptr, 0);
  if (n == 0) return {};
  std::wstring w(n, L'\0');
  // The first call gave the size with its terminating null; this one returns the length without
  // it, and that count bounds the result.
  n = ::GetEnvironmentVariableW(name, w.data(), n);
  return Narrow(std::wstring_view(w.data(), n));
}

}  // namespace

std::string HomeDir() { return Getenv(L"USERPROFILE"); }

std::string TempDir() {
  wchar_t buf[MAX_PATH + 1];
  // The loop below stops at three characters so a drive root such as "C:\" keeps its backslash.
  DWORD n = ::GetTempPathW(MAX_PATH + 1, buf);
  // The answer ends with a backslash, which a joined path does not want twice.
  while (n > 3 && buf[n - 1] == L'\\') n--;
  return Narrow(std::wstring_view(buf, n));
}

Result<std::string> Hostname() {
  wchar_t buf[256];
  DWORD n = 256;
  if (!::GetComputerNameExW(ComputerNamePhysicalDnsHostname, buf, &n)) {
    return {"", Errorf("GetComputerNameEx: Windows error %d", static_cast<int>(::GetLastError()))};
  }
  return {Narrow(std::wstring_view(buf, n)), {}};
}

const char* OSName() { return "windows"; }

const char* ArchName() {
#if defined(__x86_64__) || defined(_M_X64)
  return "amd64";
#elif defined(__aarch64__) || defined(_M_ARM64)
  return "arm64";
#else
#error "unsupported processor"
#endif
}

}  // namespace quelmo::lib::sys
