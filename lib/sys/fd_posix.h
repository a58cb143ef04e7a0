// Writing to and syncing an open descriptor, with errors naming its file.
#pragma once

#include <string_view>

#include "lib/error.h"

namespace quelmo::lib::sys {

// Writes all of `data`, retrying after interruptions and short writes.
Error WriteAllFd(int fd, std::string_view data, std::string_view path);

// Flushes the file's contents to stable storage.
Error SyncFd(int fd, std::string_view path);

}  // namespace quelmo::lib::sys
