#include "testing/inbox_item_flag.h"

namespace quelmo::testing {

std::optional<InboxItemFlag> ParseInboxItemFlag(std::string_view text) {
  const size_t colon = text.rfind(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  const std::string digits(text.substr(colon + 1));
  if (digits.empty() || digits.size() > 12 ||
      digits.find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  return InboxItemFlag{std::string(text.substr(0, colon)), std::stoll(digits)};
}

}  // namespace quelmo::testing
