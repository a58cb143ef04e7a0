// What the desktop launcher does on a given machine: start the installed desktop app,
// or, when it is the installed copy itself, the launcher script beside it.
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "cmd/launcher/machine.h"

namespace quelmo::launcher::desktop {

inline constexpr wchar_t kCaption[] = L"Quelmo 启动失败";

// One program started without a window and left running.
struct StartProgram {
  std::wstring program;
  std::wstring command_line;
  // "" keeps the launcher's own working directory.
  std::wstring working_dir;
  // Shown before the system's error text when the start fails.
  std::wstring failure_prefix;

  bool operator==(const StartProgram&) const = default;
};

using Decision = std::variant<ErrorMessage, StartProgram>;

Decision Decide(const Machine& machine);

// The message for a failed start: the prefix, then the system's text with its "%1"
// placeholder (as in "%1 is not a valid Win32 application.") naming the program.
std::wstring FailureMessage(const StartProgram& start, std::wstring_view system_text);

}  // namespace quelmo::launcher::desktop
