// What the setup launcher does on a given machine: ask the shell to run the install
// script beside it in an elevated Windows PowerShell.
#pragma once

#include <string>
#include <variant>

#include "cmd/launcher/machine.h"

namespace quelmo::launcher::setup {

inline constexpr wchar_t kCaption[] = L"Quelmo 安装";

// SW_SHOWNORMAL: the PowerShell window shows and, with -NoExit, stays after the script.
inline constexpr int kShowNormal = 1;

// One ShellExecuteW call without an owner window.
struct ShellRun {
  std::wstring verb;
  std::wstring file;
  std::wstring parameters;
  std::wstring directory;
  int show;
  // Shown when the shell reports failure, the user's refusal to elevate included.
  std::wstring failure_message;

  bool operator==(const ShellRun&) const = default;
};

using Decision = std::variant<ErrorMessage, ShellRun>;

Decision Decide(const Machine& machine);

}  // namespace quelmo::launcher::setup
