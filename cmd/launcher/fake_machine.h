// A machine described by hand for the launchers' decision tests: a normal Windows
// unless a test says otherwise. Paths must match exactly, so a decision that probes
// an unclean path finds nothing.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>

#include "cmd/launcher/machine.h"

namespace quelmo::launcher {

struct FakeMachine {
  std::optional<std::wstring> exe_path;
  std::map<std::wstring, std::wstring, std::less<>> env = {
      {L"ProgramFiles", L"C:\\Program Files"},
      {L"WINDIR", L"C:\\Windows"},
  };
  std::set<std::wstring> files;

  Machine Build() const {
    return Machine{
        .exe_path = exe_path,
        .getenv =
            [env = env](std::wstring_view name) {
              const auto it = env.find(name);
              return it == env.end() ? std::wstring() : it->second;
            },
        .system_windows_dir = L"C:\\Windows",
        .file_exists = [files = files](const std::wstring& path) { return files.count(path) > 0; },
    };
  }
};

}  // namespace quelmo::launcher
