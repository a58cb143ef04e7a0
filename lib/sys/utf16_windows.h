// UTF-8 <-> UTF-16 for the wide-character Windows API.
#pragma once

#include <string>
#include <string_view>

namespace quelmo::lib::sys {

std::wstring Widen(std::string_view s);
std::string Narrow(std::wstring_view w);

}  // namespace quelmo::lib::sys
