/*
 * Locates Windows PowerShell under WINDIR, or under the system-reported directory when WINDIR is
 * unset or relative; JoinPath cleans the result.
 */
#include "cmd/launcher/machine.h"

#include "cmd/launcher/path.h"

namespace quelmo::launcher {

std::wstring PowerShellPath(const Machine& machine) {
  std::wstring windows_dir = machine.getenv(L"WINDIR");
  if (!IsAbsPath(windows_dir)) windows_dir = machine.system_windows_dir;
  return JoinPath({windows_dir, L"System32", L"WindowsPowerShell", L"v1.0", L"powershell.exe"});
}

}  // namespace quelmo::launcher
