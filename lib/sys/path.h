// Paths as the platform writes them: joining and splitting, and where a
// symbolic link leads.
#pragma once

#include <string>
#include <string_view>

namespace quelmo::lib::sys {

// '\' on Windows, '/' elsewhere; '/' separates path elements on both.
char PathSeparator();

// `dir` and `name` joined with the platform's separator.
std::string JoinPath(std::string_view dir, std::string_view name);
// Everything before the last separator; "." when there is none.
std::string DirName(std::string_view path);
// The last element of the path, trailing separators ignored.
std::string BaseName(std::string_view path);

// The path of the file `path` names through symbolic links, when it is a link
// to a file that exists; otherwise `path` itself.
std::string FollowLinks(const std::string& path);

}  // namespace quelmo::lib::sys
