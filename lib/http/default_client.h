// The platform's own HTTP client, for servers beyond this machine: http:// and
// https:// URLs with the system's trust store, its proxy settings and
// redirects followed (libcurl on Linux, loaded on first use; WinHTTP on
// Windows). A request's target is the whole URL ("https://host/api/me").
// Loopback addresses are never sent through a proxy.
#pragma once

#include <chrono>
#include <memory>

#include "lib/duration.h"
#include "lib/http/client.h"

namespace quelmo::lib::http {

// A healthy server meets these long before; one that does not is given up
// on even when the caller's context has no deadline.
struct ServerTimeouts {
  Duration connect = std::chrono::seconds(15);
  // No byte in either direction for this long (whole seconds).
  Duration idle = std::chrono::seconds(30);
};

// One shared client with the default time limits; safe to use from several threads.
std::shared_ptr<Client> DefaultClient();

// A client with other limits, for tests.
std::shared_ptr<Client> NewServerClient(ServerTimeouts timeouts);

}  // namespace quelmo::lib::http
