// A directory of its own for one test, removed with everything in it when the
// test is done, and the small file chores the tests do in it.
#pragma once

#include <set>
#include <string>
#include <string_view>

namespace quelmo::testing {

class TempDir {
 public:
  // A new directory under the system's temporary directory, its name
  // starting with "quelmo-" and `label`.
  explicit TempDir(std::string_view label = "test");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // Empty when the directory could not be made.
  const std::string& path() const { return path_; }
  // path() joined with a relative name.
  std::string Join(std::string_view name) const;

 private:
  std::string path_;
};

// The whole file, or "" when it cannot be read.
std::string ReadText(const std::string& path);
void WriteText(const std::string& path, std::string_view text);
// The names in a directory, "." and ".." left out; none when it cannot be read.
std::set<std::string> Entries(const std::string& dir);
// The permission bits of a file (with set-id and sticky bits); 0 when it is missing.
unsigned Mode(const std::string& path);

}  // namespace quelmo::testing
