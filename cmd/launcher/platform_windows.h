// The launchers' few calls into Windows. user32.dll and shell32.dll are not imported:
// they are loaded on first use from the system directory, so a DLL of the same name
// beside the launcher (a download folder, say) is never picked up.
#pragma once

#include <string>

#include "cmd/launcher/machine.h"

namespace quelmo::launcher {

// The running executable, the environment, the Windows directory and the file system.
Machine ReadMachine();

// Starts program with command_line in working_dir ("" keeps ours) without a window
// and lets it run on its own. Returns 0 or the system's error code.
unsigned long StartWithoutWindow(const std::wstring& program, std::wstring command_line,
                                 const std::wstring& working_dir);

// The system's description of an error code, on one line.
std::wstring SystemErrorText(unsigned long code);

// Asks the shell to run file (no owner window); true when it reports success.
bool ShellExecuteSucceeded(const std::wstring& verb, const std::wstring& file,
                           const std::wstring& parameters, const std::wstring& directory, int show);

// A modal box with an OK button and the error icon, owned by no window. When user32
// cannot be loaded there is nobody to tell, and it returns at once.
void ShowErrorBox(const wchar_t* caption, const std::wstring& text);

}  // namespace quelmo::launcher
