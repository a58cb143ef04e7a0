// Files as the session store needs them: whole-file reads, owner-only modes,
// directories made with their parents, replacing renames, and temporary files
// that reach stable storage before they take a name.
//
// Errors read "<operation> <path>: <reason>" in the platform's wording; a
// missing file or directory also wraps ErrNotExist, so callers can test for it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "lib/error.h"

namespace quelmo::lib::sys {

// "file does not exist".
const Error& ErrNotExist();
// "file already exists".
const Error& ErrExist();

// '\' on Windows, '/' elsewhere; '/' separates path elements on both.
char PathSeparator();

// `dir` and `name` joined with the platform's separator.
std::string JoinPath(std::string_view dir, std::string_view name);
// Everything before the last separator; "." when there is none.
std::string DirName(std::string_view path);
// The last element of the path, trailing separators ignored.
std::string BaseName(std::string_view path);

Result<std::string> ReadFile(const std::string& path);

// Creates `path` and missing parents with `mode`; an existing directory is fine.
Error MkdirAll(const std::string& path, uint32_t mode);

// The permission bits of `path`. Where files carry none (Windows) they follow
// the read-only attribute: 0777 or 0555 for directories, 0666 or 0444 for files.
Result<uint32_t> Permissions(const std::string& path);

// Sets the permission bits; on Windows only the owner-write bit counts (it
// clears the read-only attribute).
Error Chmod(const std::string& path, uint32_t mode);

// Renames `from` to `to`, replacing a file already there.
Error Rename(const std::string& from, const std::string& to);

// Deletes a file or an empty directory.
Error Remove(const std::string& path);

// A new file for writing, created exclusively in `dir` with mode 0600 under the
// name `prefix` followed by a random decimal number. Where the platform allows,
// the file has no name until Close, so a process killed while writing leaves
// nothing behind.
class TempFile {
 public:
  static Result<TempFile> Create(const std::string& dir, std::string_view prefix);

  TempFile(TempFile&& other) noexcept;
  TempFile& operator=(TempFile&& other) noexcept;
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  // Abandons a file still open.
  ~TempFile();

  // Where the file is (or will be, once closed).
  const std::string& path() const { return path_; }
  // Whether path() names this file yet.
  bool named() const { return named_; }

  Error Chmod(uint32_t mode);
  Error Write(std::string_view data);
  // Flushes the contents to stable storage.
  Error Sync();
  // Gives the file its name if it has none yet, then closes it. path() may
  // change when another file took the chosen name in the meantime.
  Error Close();
  // Closes the file if still open, without naming it: a file that never got
  // its name disappears.
  void Abandon();

 private:
  TempFile() = default;
  // dir_ joined with prefix_ and a fresh random number.
  Result<std::string> NewPath() const;

  std::string dir_;
  std::string prefix_;
  std::string path_;
  intptr_t handle_ = -1;  // descriptor, or a HANDLE on Windows
  bool named_ = false;
};

}  // namespace quelmo::lib::sys
