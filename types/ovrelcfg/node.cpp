/*
 * Derives a short display name from a node's DNS name by dropping one trailing dot and every label
 * after the first.
 */
#include "types/ovrelcfg/node.h"

namespace quelmo::ovrelcfg {

std::string Node::DisplayName() const {
  std::string_view name = Name;
  // Only one trailing dot is removed: "a.." becomes "a.", which is then cut to "a". An empty Name
  // gives an empty result.
  if (!name.empty() && name.back() == '.') name.remove_suffix(1);
  size_t dot = name.find('.');
  if (dot != std::string_view::npos) name = name.substr(0, dot);
  return std::string(name);
}

}  // namespace quelmo::ovrelcfg
