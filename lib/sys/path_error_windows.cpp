/*
 * Builds a file operation error on Windows from the system message for the code, wrapping
 * ErrNotExist for a missing file or path and ErrExist for either already-exists code.
 */
#include <windows.h>

#include <string>

#include "lib/format.h"
#include "lib/sys/path_error.h"
#include "lib/sys/winerror.h"

namespace quelmo::lib::sys {

Error PathError(std::string_view op, std::string_view path, uint32_t code) {
  std::string text = Sprintf("%s %s: %s", op, path, SystemMessage(code));
  if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) {
    return Error::Wrap(std::move(text), ErrNotExist());
  }
  if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS) {
    return Error::Wrap(std::move(text), ErrExist());
  }
  return Error::New(std::move(text));
}

}  // namespace quelmo::lib::sys
