/*
 * Builds a file operation error on POSIX from errno's system text, with its first letter lowered
 * to read mid-sentence, wrapping ErrNotExist for ENOENT and ErrExist for EEXIST.
 */
#include <cctype>
#include <cerrno>
#include <string>
#include <system_error>

#include "lib/format.h"
#include "lib/sys/path_error.h"

namespace quelmo::lib::sys {

Error PathError(std::string_view op, std::string_view path, uint32_t code) {
  const int err = static_cast<int>(code);
  std::string reason = std::system_category().message(err);
  if (!reason.empty()) {
    reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
  }
  std::string text = Sprintf("%s %s: %s", op, path, reason);
  if (err == ENOENT) return Error::Wrap(std::move(text), ErrNotExist());
  if (err == EEXIST) return Error::Wrap(std::move(text), ErrExist());
  return Error::New(std::move(text));
}

}  // namespace quelmo::lib::sys
