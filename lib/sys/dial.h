// Outgoing TCP connections bounded by a context, for reachability checks.
#pragma once

#include <memory>
#include <string_view>

#include "lib/context.h"
#include "lib/error.h"

namespace quelmo::lib::sys {

// An open connection; destroying it closes it too.
class Conn {
 public:
  virtual ~Conn() = default;
  virtual Error Close() = 0;
};

// Connects to "host:port" or "[v6]:port" on network "tcp". Names are looked up
// with the system resolver; the whole dial ends with ctx's deadline or
// cancellation, whose error it then wraps.
Result<std::unique_ptr<Conn>> Dial(const Context& ctx, std::string_view network,
                                   std::string_view address);

}  // namespace quelmo::lib::sys
