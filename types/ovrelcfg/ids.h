// Identifier and name types the coordination server hands out.
#pragma once

#include <cstdint>
#include <string>

namespace quelmo::ovrelcfg {

using NodeID = int64_t;
// The node identifier users may type.
using StableNodeID = std::string;
// As a JSON object key, its decimal text.
using UserID = int64_t;
using LoginName = std::string;
// The CLI only sends "disco".
using PingType = std::string;

}  // namespace quelmo::ovrelcfg
