// Host name lookups with the system resolver, bounded by a context.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/context.h"
#include "lib/error.h"

namespace quelmo::lib::sys {

// The addresses of host as texts ("203.0.113.5", "2001:db8::1"), in the
// resolver's order without repeats. The system call itself cannot be
// interrupted, so it runs on a thread of its own: when ctx ends first the
// caller gets ctx's error at once and the lookup finishes unobserved.
Result<std::vector<std::string>> LookupHost(const Context& ctx, std::string_view host);

// LookupHost over any blocking lookup, for tests that need one that hangs.
using BlockingLookup = std::function<Result<std::vector<std::string>>(const std::string& host)>;
Result<std::vector<std::string>> LookupHostWith(const Context& ctx, std::string_view host,
                                                BlockingLookup lookup);

}  // namespace quelmo::lib::sys
