/*
 * On Windows, a reserved name is whatever the Windows rule reports.
 */
#include "lib/sys/reserved_name.h"

namespace quelmo::lib::sys {

bool ReservedFileName(std::string_view name) { return WindowsReservedName(name); }

}  // namespace quelmo::lib::sys
