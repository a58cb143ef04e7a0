// What a launcher learns about the machine before it decides what to do. The Win32
// layer fills it in; tests describe a machine by hand.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quelmo::launcher {

struct Machine {
  // Full path of the running executable; nullopt when the system could not tell.
  std::optional<std::wstring> exe_path;
  // Value of an environment variable, "" when it is not set.
  std::function<std::wstring(std::wstring_view name)> getenv;
  // The Windows directory as the system reports it, apart from the environment.
  std::wstring system_windows_dir;
  // True when a file (not a directory) exists at the path.
  std::function<bool(const std::wstring& path)> file_exists;
};

// A message for the user instead of a start.
struct ErrorMessage {
  std::wstring text;

  bool operator==(const ErrorMessage&) const = default;
};

// Windows PowerShell under the Windows directory named by WINDIR. A WINDIR that is
// not an absolute path would let the current directory pick the program, so the
// system's own answer is used then.
std::wstring PowerShellPath(const Machine& machine);

}  // namespace quelmo::launcher
