/*
 * Splits and joins paths by hand, treating '/' and the platform separator alike, so both forms
 * work on Windows.
 */
#include "lib/sys/path.h"

namespace quelmo::lib::sys {

namespace {

bool IsSeparator(char c) { return c == '/' || c == PathSeparator(); }

size_t LastSeparator(std::string_view path) {
  for (size_t i = path.size(); i > 0; i--) {
    if (IsSeparator(path[i - 1])) return i - 1;
  }
  return std::string_view::npos;
}

}  // namespace

std::string JoinPath(std::string_view dir, std::string_view name) {
  std::string out(dir);
  // No separator is added to an empty dir, so JoinPath("", "a") is "a", nor after one already
  // there: "C:\" and "x" give "C:\x".
  if (!out.empty() && !IsSeparator(out.back())) out += PathSeparator();
  out += name;
  return out;
}

std::string DirName(std::string_view path) {
  size_t i = LastSeparator(path);
  if (i == std::string_view::npos) return ".";
  std::string_view dir = path.substr(0, i);
  // Keep the separator of a root ("/", "C:\").
  if (dir.empty() || dir.back() == ':') return std::string(path.substr(0, i + 1));
  return std::string(dir);
}

std::string BaseName(std::string_view path) {
  if (path.empty()) return ".";
  while (!path.empty() && IsSeparator(path.back())) path.remove_suffix(1);
  // A path of separators only, such as "//", names the root, returned as one platform separator.
  if (path.empty()) return std::string(1, PathSeparator());
  size_t i = LastSeparator(path);
  return std::string(i == std::string_view::npos ? path : path.substr(i + 1));
}

}  // namespace quelmo::lib::sys
