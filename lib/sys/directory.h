// Directories: made with their parents, and listed.
//
// Errors read "<operation> <path>: <reason>" in the platform's wording; a
// missing directory also wraps ErrNotExist (path_error.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lib/error.h"

namespace quelmo::lib::sys {

// Creates `path` and missing parents with `mode`; an existing directory is fine.
Error MkdirAll(const std::string& path, uint32_t mode);

// One entry of a directory listing: its name and, unless `err` says they could
// not be read, its ls-style mode text ("-rw-r--r--", "drwxr-xr-x") and size.
struct DirEntry {
  std::string name;
  std::string mode;
  int64_t size = 0;
  Error err;
};

// The entries of `dir` in name order, without "." and "..". No entry is opened
// or followed: a symbolic link is listed as a link.
Result<std::vector<DirEntry>> ListDir(const std::string& dir);

// The names in a directory, "." and ".." left out, in no particular order.
Result<std::vector<std::string>> ReadDirNames(const std::string& dir);

}  // namespace quelmo::lib::sys
