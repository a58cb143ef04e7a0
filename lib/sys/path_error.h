// The errors of file operations. A failed call reads "<operation> <path>:
// <reason>" in the platform's wording and wraps the sentinel below that fits,
// if one does, so callers can test for it.
#pragma once

#include <cstdint>
#include <string_view>

#include "lib/error.h"

namespace quelmo::lib::sys {

// "file does not exist".
const Error& ErrNotExist();
// "file already exists".
const Error& ErrExist();
// "not a regular file": a directory, link, device or pipe where only a regular
// file is read.
const Error& ErrNotRegular();
// "file too large": a file over the limit of ReadRegularFile.
const Error& ErrTooLarge();

// `code` is errno on POSIX and GetLastError() on Windows; a missing file or
// directory wraps ErrNotExist and an existing one ErrExist.
Error PathError(std::string_view op, std::string_view path, uint32_t code);

}  // namespace quelmo::lib::sys
