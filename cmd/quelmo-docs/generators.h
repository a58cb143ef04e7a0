// The files made from the command tree at build time: shell completions and
// the manual page.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cmd/quelmo-docs/tree.h"

namespace quelmo::docs {

std::string BashCompletion(const std::vector<CommandDoc>& tree);
std::string ZshCompletion(const std::vector<CommandDoc>& tree);
std::string FishCompletion(const std::vector<CommandDoc>& tree);
std::string PowerShellCompletion(const std::vector<CommandDoc>& tree);
// date: the revision's, YYYY-MM-DD, so that a rebuild makes the same page.
std::string ManPage(const std::vector<CommandDoc>& tree, std::string_view version,
                    std::string_view date);

}  // namespace quelmo::docs
