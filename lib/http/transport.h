// Plain HTTP/1.1 over TCP to one fixed address, whatever host a request names.
// No proxy; a request is retried only when a reused connection turns out to be
// closed before any answer came. The request's context is the only time limit. Copies
// of the owning client share one transport, so its idle pool is shared too.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

#include "lib/duration.h"
#include "lib/http/client.h"

namespace quelmo::lib::http {

class Conn;
template <class T>
class IdlePool;

struct TransportOptions {
  size_t max_idle = 4;
  Duration idle_timeout = std::chrono::seconds(30);
};

class Transport : public Client {
 public:
  // `address` is host:port; it is also sent as the Host header.
  explicit Transport(std::string address, TransportOptions options = {});
  ~Transport() override;

  // Errors read "Get \"http://host:port/path\": <cause>", keeping the cause.
  Result<Response> Do(const Context& ctx, Request& request) override;

  // Connections currently kept alive for reuse.
  size_t IdleCount() const;

 private:
  std::string address_;
  std::shared_ptr<IdlePool<Conn>> pool_;
};

}  // namespace quelmo::lib::http
