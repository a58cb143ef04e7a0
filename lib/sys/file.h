// Files as the state directory needs them: whole-file reads, owner-only modes,
// directories made with their parents, replacing renames, and files replaced
// atomically through temporary files that reach stable storage before they
// take a name.
//
// Errors read "<operation> <path>: <reason>" in the platform's wording; a
// missing file or directory also wraps ErrNotExist, so callers can test for it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lib/error.h"
#include "lib/io.h"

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

// "not a regular file" and "file too large": what ReadRegularFile reports.
const Error& ErrNotRegular();
const Error& ErrTooLarge();

// The contents of a regular file of at most `limit` bytes. A final symbolic
// link is not followed, and the checks are made on the opened file, so the
// path cannot be swapped for another file between check and read. Directories,
// links, devices, pipes and sockets are ErrNotRegular (a pipe is never waited
// for); a longer file is ErrTooLarge.
Result<std::string> ReadRegularFile(const std::string& path, int64_t limit);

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

// One entry of a directory listing: its name and, unless `err` says they could
// not be read, its ls-style mode text ("-rw-r--r--", "drwxr-xr-x") and size.
struct DirEntry {
  std::string name;
  std::string mode;
  int64_t size = 0;
  Error err;
};

// The entries of `dir` in name order, without "." and "..". No entry is opened
// or followed: a symbolic link is listed as a link.
Result<std::vector<DirEntry>> ListDir(const std::string& dir);

// The names in a directory, "." and ".." left out, in no particular order.
Result<std::vector<std::string>> ReadDirNames(const std::string& dir);

// Replaces the file at `path` with `bytes` and gives it the permission bits
// `mode`. Readers see the old file or the new one, never a part. The bytes go
// to an owner-only temporary file beside `path` and reach stable storage
// before it takes the name; a process killed meanwhile leaves nothing behind
// where the platform allows it. Temporaries that interrupted earlier writes of
// `path` left are removed once the new file is in place.
Error WriteFileAtomic(const std::string& path, std::string_view bytes, uint32_t mode);

// The path of the file `path` names through symbolic links, when it is a link
// to a file that exists; otherwise `path` itself.
std::string FollowLinks(const std::string& path);

// Writes `bytes` into what `path` names when that is a device, a pipe or a
// socket (see File::OpenDevice), which is never replaced; otherwise replaces
// the file as WriteFileAtomic does, at the end of any symbolic links, so a link
// stays a link. For files the user names: "/dev/stdout" prints, "/dev/null"
// stays the device.
Error WriteFileOrDevice(const std::string& path, std::string_view bytes, uint32_t mode);

// Deletes the temporaries that interrupted WriteFileAtomic calls for `path`
// left beside it; other files are left alone.
Error RemoveTemporaries(const std::string& path);

// A new file for writing, created exclusively in `dir` with `mode` (the umask
// applies; on Windows a mode without group or other bits means owner-only
// access, any other the access the directory hands down), under the name
// `prefix` followed by a random decimal number. Where the platform allows, a
// process killed before Close or Place leaves nothing behind: on Linux the
// file has no name until then, on Windows it is deleted when its handle closes
// unless Close or Place kept it.
class TempFile : public Writer {
 public:
  static Result<TempFile> Create(const std::string& dir, std::string_view prefix,
                                 uint32_t mode = 0600);

  // No file, as after a move: what a failed Create hands back.
  TempFile() = default;
  TempFile(TempFile&& other) noexcept;
  TempFile& operator=(TempFile&& other) noexcept;
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  // Abandons a file still open.
  ~TempFile() override;

  // Where the file is (or will be, once closed).
  const std::string& path() const { return path_; }
  // Whether path() names this file yet.
  bool named() const { return named_; }

  Error Chmod(uint32_t mode);
  Error Write(std::string_view data) override;
  // Flushes the contents to stable storage.
  Error Sync();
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
  void Abandon();

 private:
  // dir_ joined with prefix_ and a fresh random number.
  Result<std::string> NewPath() const;

  std::string dir_;
  std::string prefix_;
  std::string path_;
  intptr_t handle_ = -1;  // descriptor, or a HANDLE on Windows
  bool named_ = false;
};

}  // namespace quelmo::lib::sys
