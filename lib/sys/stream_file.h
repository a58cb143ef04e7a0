// Open files as streams: uploads read from them and downloads write into them
// piece by piece, so a file of any size passes through a fixed buffer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "lib/error.h"
#include "lib/io.h"
#include "lib/sys/file.h"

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
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File() override;

  const std::string& path() const { return path_; }
  // The metadata of the open file itself.
  Result<FileInfo> Info() const;

  ReadResult Read(char* buf, size_t size) override;
  Error Write(std::string_view data) override;
  // Flushes the contents to stable storage.
  Error Sync();
  Error Close();

 private:
  File(std::string path, intptr_t handle) : path_(std::move(path)), handle_(handle) {}
  void Release();

  std::string path_;
  intptr_t handle_ = -1;  // descriptor, or a HANDLE on Windows
};

}  // namespace quelmo::lib::sys
