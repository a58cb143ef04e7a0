// Fresh transfer identifiers from the system's secure random source.
#pragma once

#include <string>

namespace quelmo::filetransfer {

// 32 random bytes as 64 lowercase hex digits. Ends the process if the random
// source fails: an identifier that might repeat is worse than none.
std::string ID();

}  // namespace quelmo::filetransfer
