// An inbox item as the stand-in programs take it on their command line:
// NAME:SIZE, the size in bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quelmo::testing {

struct InboxItemFlag {
  std::string name;
  int64_t size = 0;
};

// nullopt unless the text is a non-empty name, a colon and a decimal size.
std::optional<InboxItemFlag> ParseInboxItemFlag(std::string_view text);

}  // namespace quelmo::testing
