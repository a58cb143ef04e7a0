/*
 * Builds an error from the method, the quoted URL and the wrapped cause.
 */
#include "lib/http/request_error.h"

#include <cctype>
#include <string>

#include "lib/format.h"

namespace quelmo::lib::http {

Error RequestError(std::string_view method, std::string_view url, const Error& cause) {
  // "POST" is named "Post".
  std::string op(method);
  // Index 0 keeps its case; an empty method leaves op empty.
  for (size_t i = 1; i < op.size(); i++) {
    op[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(op[i])));
  }
  return Errorf("%s %q: %w", op, url, cause);
}

}  // namespace quelmo::lib::http
