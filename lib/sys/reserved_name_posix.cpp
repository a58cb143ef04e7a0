#include "lib/sys/reserved_name.h"

namespace quelmo::lib::sys {

// Every name that is a single path element is an ordinary file here.
bool ReservedFileName(std::string_view) { return false; }

}  // namespace quelmo::lib::sys
