/*
 * Splits a name at its last dot and numbers it, so "a.tar.gz" becomes "a.tar (3).gz" as candidate
 * 3.
 */
#include "filedrop/name_parts.h"

#include "lib/format.h"

namespace quelmo::filedrop {

NameParts SplitExt(std::string_view name) {
  for (size_t i = name.size(); i > 0; i--) {
    char c = name[i - 1];
    // A separator met first means the dot belongs to a directory part.
    if (c == '/' || c == '\\') break;
    if (c == '.') return {name.substr(0, i - 1), name.substr(i - 1)};
  }
  return {name, {}};
}

std::string Candidate(std::string_view name, int n) {
  if (n == 1) return std::string(name);
  NameParts parts = SplitExt(name);
  return lib::Sprintf("%s (%d)%s", parts.stem, n, parts.ext);
}

}  // namespace quelmo::filedrop
