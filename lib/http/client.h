// The HTTP client seam: one request in, one response with a streamed body out.
// The plain loopback transport implements it now; an HTTPS client for the
// coordination server can implement it later without touching the callers.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/context.h"
#include "lib/error.h"
#include "lib/io.h"

namespace quelmo::lib::http {

// Header fields in the order they were set; names compare ignoring case.
class Header {
 public:
  void Set(std::string name, std::string value);
  void Add(std::string name, std::string value);
  // The first value of `name`, or "".
  std::string Get(std::string_view name) const;
  const std::vector<std::pair<std::string, std::string>>& fields() const { return fields_; }

 private:
  std::vector<std::pair<std::string, std::string>> fields_;
};

struct Request {
  std::string method;  // "GET", "POST", ...
  std::string target;  // path with query, "/localapi/file/get?name=a"
  Header header;
  // The body, or nullptr for none. It is read during Do and not kept.
  Reader* body = nullptr;
  // Bytes of body to send; negative sends it chunked until the reader ends.
  int64_t content_length = 0;
  // Puts the body back at its start for a second attempt; null (or false)
  // when it cannot be sent again.
  std::function<bool()> rewind_body = nullptr;
};

struct Response {
  int status_code = 0;
  std::string status;  // "404 Not Found"
  Header header;
  // Never null on success; the caller closes it. Closing before the end, or the
  // request's context ending, drops the connection instead of reusing it.
  std::unique_ptr<ReadCloser> body;
};

class Client {
 public:
  virtual ~Client() = default;
  // One exchange bounded by ctx, which also bounds reading the body. Errors
  // wrap ErrDeadlineExceeded or ErrCanceled when ctx ended the exchange.
  virtual Result<Response> Do(const Context& ctx, Request& request) = 0;
};

}  // namespace quelmo::lib::http
