// Windows path text. The launchers decide from paths alone, so these work on the
// text and never touch the file system; separators are '\' (and '/' on reading).
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace quelmo::launcher {

// The shortest equivalent path: separators unified to '\', repeated separators and "."
// elements dropped, ".." folded into its parent where there is one.
std::wstring CleanPath(std::wstring_view path);

// The non-empty parts joined with '\' and cleaned; "" when every part is empty.
std::wstring JoinPath(std::initializer_list<std::wstring_view> parts);

// Everything but the last element, cleaned ("C:\a\b.exe" gives "C:\a").
std::wstring DirOf(std::wstring_view path);

// True for a path that names one place whatever the current drive and directory:
// "C:\..." or "\\host\share...".
bool IsAbsPath(std::wstring_view path);

}  // namespace quelmo::launcher
