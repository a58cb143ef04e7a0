// Turning a refused answer into an APIError.
#pragma once

#include <string_view>
#include <vector>

#include "lib/error.h"
#include "lib/strings.h"

namespace quelmo::accounts {

// The error for an answer whose status is not 200: the envelope's "error",
// "mfaRequired" and "code" when it has a non-empty "error", else the whole
// trimmed body as the message, with the values of credential members (a
// session token, say) replaced so no secret reaches an error line. The
// message then has `secrets` and URL passwords redacted (after decoding, so
// the server's own text stays whole), is cut after 1,000 characters and has
// its control characters escaped.
lib::Error errorFromAnswer(int status, std::string_view body,
                           const std::vector<lib::Secret>& secrets);

}  // namespace quelmo::accounts
