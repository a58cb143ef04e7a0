// Letter case as the Windows file system ignores it: each UTF-16 unit is mapped to
// its upper-case form, one unit for one unit.
#pragma once

#include <string_view>

namespace quelmo::launcher {

// The upper-case form of c, or c itself when it has no single-unit one.
wchar_t FoldCase(wchar_t c);

// True when a and b are the same text apart from letter case.
bool EqualFold(std::wstring_view a, std::wstring_view b);

}  // namespace quelmo::launcher
