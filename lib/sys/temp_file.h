// Files written under a temporary name, or none, until they are complete:
// the state directory's replacements and downloads that must never show a
// part under the final name.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "lib/error.h"
#include "lib/io.h"
#include "lib/sys/path_error.h"
#include "lib/sys/unique_handle.h"

namespace quelmo::lib::sys {

// A new file for writing, created exclusively in `dir` with `mode` (the umask
// applies; on Windows a mode without group or other bits means owner-only
// access, any other the access the directory hands down), under the name
// `prefix` followed by a random decimal number. Where the platform allows, a
// process killed before Close or Place leaves nothing behind: on Linux the
// file has no name until then, on Windows it is deleted when its handle closes
// unless Close or Place kept it. Errors read as those of path_error.h.
class TempFile : public Writer {
 public:
  static Result<TempFile> Create(const std::string& dir, std::string_view prefix,
                                 uint32_t mode = 0600);

  // No file, as after a move: what a failed Create hands back. Going away
  // abandons a file still open.
  TempFile() = default;

  // Where the file is (or will be, once closed).
  const std::string& path() const { return path_; }
  // Whether path() names this file yet.
  bool named() const { return named_; }

  Error Chmod(uint32_t mode);
  Error Write(std::string_view data) override { return handle_.WriteAll(data, path_); }
  // Flushes the contents to stable storage.
  Error Sync() { return handle_.Sync(path_); }
  // Gives the file its name if it has none yet, then closes it. path() may
  // change when another file took the chosen name in the meantime.
  Error Close();
  // Gives the file the name `path` in the same directory, never replacing a
  // file already there, and closes it. When `path` exists the error wraps
  // ErrExist and the file keeps its contents, without that name, for another
  // try; named() then tells whether it has a temporary name to remove.
  Error Place(const std::string& path);
  // Closes the file if still open, without naming it: a file that never got
  // its name disappears.
  void Abandon() { handle_.reset(); }

 private:
  // dir_ joined with prefix_ and a fresh random number.
  Result<std::string> NewPath() const;

  std::string dir_;
  std::string prefix_;
  std::string path_;
  UniqueHandle handle_;
  bool named_ = false;
};

}  // namespace quelmo::lib::sys
