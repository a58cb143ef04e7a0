// Files: open ones, which uploads read from and downloads write into piece by
// piece, so that a file of any size passes through a fixed buffer; whole-file
// reads; and the metadata, renames and removal of files by name.
//
// Errors read "<operation> <path>: <reason>" in the platform's wording; a
// missing file also wraps ErrNotExist and an existing one ErrExist, so callers
// can test for them (path_error.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "lib/error.h"
#include "lib/io.h"
#include "lib/sys/path_error.h"
#include "lib/sys/unique_handle.h"

namespace quelmo::lib::sys {

struct FileInfo {
  int64_t size = 0;
  bool regular = false;  // not a directory, device, pipe, socket or other special file
  bool dir = false;
};

// The metadata of `path`, following links.
Result<FileInfo> Stat(const std::string& path);

class File : public Reader, public Writer {
 public:
  // For reading. Opening never waits: a pipe without a writer opens at once,
  // so that Info can tell it is no regular file. A name Windows keeps for a
  // device is not opened there: the error wraps ErrNotRegular.
  static Result<File> Open(const std::string& path);
  // For reading a regular file only. A final symbolic link is not followed,
  // and the checks are made on the opened file, so the path cannot be swapped
  // for another file between check and read. Directories, links, devices,
  // pipes and sockets are ErrNotRegular (a pipe is never waited for).
  static Result<File> OpenRegular(const std::string& path);
  // A new file for writing; an existing one is never touched (the error wraps
  // ErrExist). `mode` is applied on POSIX only.
  static Result<File> CreateNew(const std::string& path, uint32_t mode);
  // For writing into what `path` names, links followed, when that is neither
  // a regular file nor a directory: a device (also one of the names Windows
  // keeps for devices), a pipe or a socket. nullopt when the path names
  // nothing, a regular file or a directory. Opening never waits: a pipe
  // without a reader is an error, as is a socket, which cannot be opened.
  static Result<std::optional<File>> OpenDevice(const std::string& path);

  // A closed file, what a failed Open or CreateNew hands back.
  File() = default;
  // Takes over `handle`, open on what `path` names; errors name `path`.
  File(std::string path, UniqueHandle handle)
      : path_(std::move(path)), handle_(std::move(handle)) {}

  const std::string& path() const { return path_; }
  // The metadata of the open file itself.
  Result<FileInfo> Info() const;

  ReadResult Read(char* buf, size_t size) override;
  Error Write(std::string_view data) override { return handle_.WriteAll(data, path_); }
  // Flushes the contents to stable storage.
  Error Sync() { return handle_.Sync(path_); }
  Error Close() { return handle_.Close(path_); }

 private:
  std::string path_;
  UniqueHandle handle_;
};

// The whole contents of a file.
Result<std::string> ReadFile(const std::string& path);

// The contents of a regular file of at most `limit` bytes, opened as
// File::OpenRegular opens it; a longer file is ErrTooLarge.
Result<std::string> ReadRegularFile(const std::string& path, int64_t limit);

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

}  // namespace quelmo::lib::sys
