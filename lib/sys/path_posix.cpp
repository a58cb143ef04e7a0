/*
 * POSIX path pieces: '/' as separator, and FollowLinks, which resolves a path only when lstat sees
 * a symbolic link and returns it unchanged otherwise.
 */
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "lib/sys/path.h"

namespace quelmo::lib::sys {

char PathSeparator() { return '/'; }

std::string FollowLinks(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return path;
  std::string out(resolved);
  std::free(resolved);
  return out;
}

}  // namespace quelmo::lib::sys
