// The platform's own HTTP client, for servers beyond this machine: http:// and
// https:// URLs with the system's trust store, its proxy settings and
// redirects followed (libcurl on Linux, loaded on first use; WinHTTP on
// Windows). A request's target is the whole URL ("https://host/api/me").
// Loopback addresses are never sent through a proxy.
#pragma once

#include <memory>

#include "lib/http/client.h"

namespace quelmo::lib::http {

// One shared client; safe to use from several threads.
std::shared_ptr<Client> DefaultClient();

}  // namespace quelmo::lib::http
