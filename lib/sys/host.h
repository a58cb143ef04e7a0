// Facts about this machine and user that the platform provides.
#pragma once

#include <string>

#include "lib/error.h"

namespace quelmo::lib::sys {

// The user's home directory; empty when it cannot be determined.
std::string HomeDir();

// The directory for temporary files (never empty).
std::string TempDir();

// The machine's host name as the system reports it.
Result<std::string> Hostname();

// The operating system and processor names this program was built for:
// "linux" or "windows", and "amd64" or "arm64".
const char* OSName();
const char* ArchName();

}  // namespace quelmo::lib::sys
