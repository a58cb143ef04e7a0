// A file name's stem and extension, and the names tried after it when it is
// taken: "report.pdf", "report (2).pdf", "report (3).pdf" …
#pragma once

#include <string>
#include <string_view>

namespace quelmo::filedrop {

struct NameParts {
  std::string_view stem;
  std::string_view ext;  // from the last "." on, or empty
};

// The extension runs from the last "." to the end unless a separator follows it.
NameParts SplitExt(std::string_view name);

// Candidate n of a name: the name itself for 1, "stem (n)ext" from 2 on.
std::string Candidate(std::string_view name, int n);

}  // namespace quelmo::filedrop
