// The process's console: its standard streams, the terminal test, and (on
// Windows) UTF-8 command-line arguments. Text is UTF-8 everywhere inside the
// program; the Windows implementation converts at the console boundary only.
#pragma once

#include <string>
#include <vector>

#include "lib/io.h"

namespace quelmo::lib::sys {

// The process's standard streams. Writes are unbuffered, so nothing is lost
// when the process ends. On Windows, text written to a console goes through
// the wide-character console API (so Chinese shows as such) while bytes for
// pipes and files pass unchanged.
Reader& Stdin();
Writer& Stdout();
Writer& Stderr();

// True when the descriptor is an interactive terminal (console-mode query on
// Windows).
bool IsTerminal(int fd);

#ifdef _WIN32
// The arguments of wmain as UTF-8, the program name included.
std::vector<std::string> ArgsFromWide(int argc, wchar_t** argv);
#endif

}  // namespace quelmo::lib::sys
