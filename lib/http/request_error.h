// How a failed exchange is worded: the method, the quoted URL and the cause,
// as in: Post "https://example.net/api/login": connection refused
#pragma once

#include <string_view>

#include "lib/error.h"

namespace quelmo::lib::http {

// Keeps `cause` inspectable (a passed deadline still matches ErrDeadlineExceeded).
Error RequestError(std::string_view method, std::string_view url, const Error& cause);

}  // namespace quelmo::lib::http
