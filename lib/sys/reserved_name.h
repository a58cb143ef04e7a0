// File names the platform gives another meaning: on Windows a ":" selects an
// alternate data stream and CON, NUL, COM1 … name devices, with or without an
// extension. Writing under such a name would not create the file asked for.
#pragma once

#include <string_view>

namespace quelmo::lib::sys {

// Whether `name`, a single path element, must not be created on this platform.
bool ReservedFileName(std::string_view name);

// The Windows rule, on every platform (for tests).
bool WindowsReservedName(std::string_view name);

// Whether Windows reads `name`, a single path element, as a device (CON, NUL,
// COM1 …, with or without an extension), on every platform.
bool WindowsDeviceName(std::string_view name);

}  // namespace quelmo::lib::sys
